/*
 * Runs the picture, text box and page expansion commands, most of them through CommandManager, and
 * checks what undo and redo leave behind. Draw objects and documents live in fakes whose lists the
 * tests fill and read directly, while the picture is a real file under the study set's directory.
 * A typical test puts objects in place, runs a command, steps back with commandUndoAsync, and then
 * compares both the fake's list and the bytes on disk. Each asynchronous call goes through run, so
 * its result is there before the next line starts.
 */
#include "../../database/repos_test_fixture.h"
#include "database/repos/text_or_picture_info_repos.h"
#include "support/fake_document_controller.h"
#include "fake_draw_object_controller.h"
#include "pages/command/command_add_picture_or_text.h"
#include "pages/command/command_delete_picture_or_text.h"
#include "pages/command/command_manager.h"
#include "pages/command/command_update_draw_object_locked.h"
#include "pages/command/command_update_kuotu.h"
#include "pages/command/command_update_vertical_margins.h"
#include "registered_fake.h"
#include "base/app_paths.h"

#include <QDir>
#include <QFile>

#include <tuple>

namespace {

using tk::test::run;

// Shared by the objects and by the directory the fixture resolves, so the relative name
// pictures/p.png in an object means the very file the fixture writes.
const QString kObjectStudySet = QStringLiteral("5d0c8f2e-6a7b-4c1d-9e3f-0a1b2c3d4e5f");

// Offsets, size and radian all differ from one another, so an undo that mixes up two fields shows
// in the comparison. The data is a path relative to the study set's directory.
TextOrPictureInfo picture(QString id, QString data = "pictures/p.png") {
  return TextOrPictureInfo::fromData({.id = std::move(id),
                                      .studySetId = kObjectStudySet,
                                      .filePathName = "doc",
                                      .layerId = "layer",
                                      .type = EDrawType::picture,
                                      .data = std::move(data),
                                      .offsetX = 1,
                                      .offsetY = 2,
                                      .width = 30,
                                      .height = 40,
                                      .radian = 0.5});
}

// Two characters, so that replacing the text with a single one and undoing it can be told apart by
// the count alone.
TextOrPictureInfo textBox(QString id) {
  return TextOrPictureInfo::fromChars(
      {StyledCharacter("h", {}), StyledCharacter("i", {})},
      {.id = std::move(id), .studySetId = kObjectStudySet, .filePathName = "doc", .layerId = "layer", .width = 10, .height = 5});
}

class DrawObjectCommandsTest : public ReposTest {
 protected:
  // The path is settled in the initializer list because pictureFile is const; the file itself is
  // written in the body, once the members exist.
  DrawObjectCommandsTest()
      : pictureFile(QDir(run(AppPaths::studySetDirectoryAsync(kObjectStudySet))).filePath("pictures/p.png")) {
    // QFile creates a file but not its parent directories, so without this the open in
    // writePicture fails.
    QDir().mkpath(QFileInfo(pictureFile).absolutePath());
    writePicture("PNG bytes");
  }

  // A void function of its own because ASSERT_TRUE returns from the function it stands in, which a
  // constructor does not allow. A failure leaves only this function and the test body still runs.
  void writePicture(const QByteArray& bytes) const {
    QFile file(pictureFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // A missing file gives empty bytes, just as an empty file does, so tests that expect the file to
  // be gone ask QFile::exists instead.
  QByteArray pictureBytes() const {
    QFile file(pictureFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  const QString pictureFile;
  // Declared before manager, so the fixture lets go of its manager first and the fake outlives
  // that reference.
  RegisteredFake<DrawObjectController, FakeDrawObjectController> objects;
  std::shared_ptr<CommandManager> manager = std::make_shared<CommandManager>();
};

TEST_F(DrawObjectCommandsTest, UndoAndRedoOfAPictureAddTakeItsFileAwayAndWriteTheSameBytesBack) {
  ASSERT_TRUE(run(manager->commandAddPictureOrTextAsync(picture("p1"))));
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  EXPECT_TRUE(objects->objects.empty());
  EXPECT_FALSE(QFile::exists(pictureFile));
  // Undo removed the file and the test does not write it again, so the bytes compared below can
  // only come from what the command kept.
  ASSERT_TRUE(run(manager->commandRedoAsync()));
  EXPECT_EQ(pictureBytes(), "PNG bytes");
  EXPECT_EQ(objects->objects.size(), 1u);

  ASSERT_TRUE(run(manager->commandDeletePictureOrTextAsync("doc", "p1")));
  EXPECT_FALSE(QFile::exists(pictureFile));
  // Set after the delete went through, so that only the undo meets the refusal. The undo must then
  // fail as a whole: a file put back for an object that was not stored would belong to nothing.
  objects->refuseWrites = true;
  EXPECT_FALSE(run(manager->commandUndoAsync()));
  EXPECT_FALSE(QFile::exists(pictureFile));
}

TEST_F(DrawObjectCommandsTest, AFileThatAnotherObjectShowsStays) {
  // The second object goes into the database only; the fake lists just p1. The file can therefore
  // stay only if the command looks for other users of it in the stored rows.
  ASSERT_TRUE(run(TextOrPictureInfoRepos().insertAsync(picture("p2"), *database())));
  objects->objects = {picture("p1")};
  CommandDeletePictureOrText deletion("doc", "p1");
  ASSERT_TRUE(run(deletion.excuteAsync()));
  EXPECT_EQ(pictureBytes(), "PNG bytes");
  // The bytes are captured even though the file stayed.
  EXPECT_EQ(deletion.pictureBytes, "PNG bytes");
}

TEST_F(DrawObjectCommandsTest, APictureNamedOutsideTheStudySetIsRefused) {
  // Two steps up from the study set's directory lead out of it, so the path is turned down before
  // any object is added.
  EXPECT_FALSE(run(CommandAddPictureOrText(picture("p1", "../../escape.png")).excuteAsync()));
  EXPECT_TRUE(messages.contains("添加图片对象失败：无法解析图片路径"));
  // With the file gone, a newly made command has neither a file to read nor bytes from an earlier
  // run, unlike the redo in the first test.
  QFile::remove(pictureFile);
  EXPECT_FALSE(run(CommandAddPictureOrText(picture("p1")).excuteAsync()));
  EXPECT_TRUE(messages.contains("添加图片对象失败：图片文件不存在且没有可恢复字节"));
  EXPECT_TRUE(objects->objects.empty());
}

TEST_F(DrawObjectCommandsTest, TransformAndTextUndoRestoreTheStoredValuesAndTextBoxesCannotBeLocked) {
  objects->objects = {picture("p1"), textBox("t1")};
  // Three values change: offsetX from 1 to 50, width from 30 to 3 and radian from 0.5 to 0. The
  // others are carried over from the picture.
  const TextOrPictureInfo moved = picture("p1").copyWith({.offsetX = 50, .width = 3, .radian = 0});
  const TextOrPictureInfo rewritten = TextOrPictureInfo::fromChars(
      {StyledCharacter("x", {})}, {.id = "t1", .studySetId = kObjectStudySet, .filePathName = "doc", .width = 20, .height = 8});
  // Both objects travel in one command, so the single undo below has to restore the picture's
  // geometry and the text box's characters together.
  ASSERT_TRUE(run(manager->commandUpdateFromTempAsync({}, {}, {}, {moved, rewritten})));
  EXPECT_EQ(objects->objects[0].offsetX, 50);
  EXPECT_EQ(objects->objects[1].eachChars.size(), 1u);
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  const TextOrPictureInfo& restored = objects->objects[0];
  // picture() sets neither the page number nor the position type; 1 and pdfPage are what an object
  // has without them, and the undo must keep them too.
  EXPECT_EQ(std::tuple(restored.offsetX, restored.offsetY, restored.width, restored.height, restored.radian,
                       restored.pageNumber, restored.positionType),
            std::tuple(1.0, 2.0, 30.0, 40.0, 0.5, qint64(1), EPositionType::pdfPage));
  EXPECT_EQ(objects->objects[1].eachChars.size(), 2u);
  EXPECT_EQ(objects->objects[1].width, 10);

  // The refusal comes back as false. The undo two lines on then has the picture's lock as the
  // latest successful step to take back.
  EXPECT_FALSE(run(manager->commandUpdateDrawObjectLockedAsync("t1", "doc", true)));
  ASSERT_TRUE(run(manager->commandUpdateDrawObjectLockedAsync("p1", "doc", true)));
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  EXPECT_FALSE(objects->objects[0].isLocked);
}

TEST_F(DrawObjectCommandsTest, PageExpansionUndoRestoresTheDocumentsValues) {
  RegisteredFake<DocumentController, FakeDocumentController> documents;
  // The values 1 to 6 are all different, so a side restored from the wrong field is noticed.
  documents->listed = {StudyDocument{.studysetId = "set",
                                     .filePathName = "doc.pdf",
                                     .aliasName = {},
                                     .type = {},
                                     .creationTime = {},
                                     .position = {},
                                     .kuotuLeft = 1,
                                     .kuotuRight = 2,
                                     .kuotuTop = 3,
                                     .kuotuBottom = 4,
                                     .pageMargins = {{"pdf:1", {.top = 5, .bottom = 6}}}}};
  ASSERT_TRUE(run(manager->commandSetKuotuAsync("doc.pdf", 10, 20)));
  // Of the two numbers the second is the top one: 30 ends up in kuotuTop. The empty last argument
  // replaces the margins kept per page, so the entry for pdf:1 disappears.
  ASSERT_TRUE(run(manager->commandSetVerticalMarginsAsync("doc.pdf", 40, 30, {})));
  EXPECT_EQ(documents->listed[0].kuotuRight, 20);
  EXPECT_EQ(documents->listed[0].kuotuTop, 30);
  EXPECT_TRUE(documents->listed[0].pageMargins.empty());
  // The undos run backwards: the first takes back the vertical margins together with the page
  // entry, the second the left and right values.
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  EXPECT_EQ(documents->listed[0].kuotuLeft, 1);
  EXPECT_EQ(documents->listed[0].kuotuRight, 2);
  EXPECT_EQ(documents->listed[0].kuotuTop, 3);
  EXPECT_EQ(documents->listed[0].kuotuBottom, 4);
  EXPECT_EQ(documents->listed[0].pageMargins.size(), 1u);
  // A path that no listed document has makes the command fail.
  EXPECT_FALSE(run(manager->commandSetKuotuAsync("missing.pdf", 1, 1)));
}

}  // namespace
