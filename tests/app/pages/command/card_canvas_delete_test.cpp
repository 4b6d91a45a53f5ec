/*
 * Checks that deleting a card or mind map canvas removes its database rows and picture files
 * together, and nothing that others still need. Both kinds first collect a snapshot, as the rows
 * it describes are gone afterwards. A card canvas is deleted in one call and can be restored from
 * that snapshot. A mind map canvas deletes its rows inside the caller's transaction, and a
 * separate completing call removes the files once that transaction has succeeded, because a
 * rollback could not bring files back.
 */
#include "pages/command/card_canvas_delete_support.h"
#include "pages/command/mind_map_canvas_delete_support.h"
#include "study_set_rows.h"
#include "support/recording_sync_change_sink.h"
#include "support/temporary_data_directory.h"
#include "toolkit/async/outcome.h"
#include "base/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tk::test::idsIn;
using tk::test::insertRow;
using tk::test::run;

constexpr auto kCanvasDeleteSet = "7a6b5c4d-3e2f-4a1b-8c9d-0e1f2a3b4c5d";
// The content id canvas1 sits between the prefix and the extension. This is how a content record
// with that id is matched to its canvas rows.
constexpr auto kCanvas = "__card_canvas__canvas1.canvas";

DocCardContent content(QString id, EPickType type) {
  DocCardContent record;
  record.id = std::move(id);
  record.type = type;
  return record;
}

class CardCanvasDeleteTest : public ::testing::Test {
 protected:
  // Each test starts with a canvas that has a layer and a configuration but nothing drawn on it.
  // The data directory member already exists here, so the folder is looked up after it is in
  // place.
  void SetUp() override {
    folder = run(AppPaths::studySetDirectoryAsync(kCanvasDeleteSet));
    insertRow("DocumentLayers", {{"id", "layer"}, {"studySetId", kCanvasDeleteSet}, {"filePathName", kCanvas}});
    insertRow("InfiniteCanvasConfigs", {{"studySetId", kCanvasDeleteSet}, {"filePathName", kCanvas}, {"backgroundStyle", 1}});
  }

  // Kept out of SetUp so that a test can look at the bare canvas first. The picture row stores a
  // path relative to the study set folder, and the file is written at that same path.
  void drawOnCanvas() {
    insertRow("DrawPaths", {{"id", "stroke"}, {"studySetId", kCanvasDeleteSet}, {"filePathName", kCanvas}, {"points", "[1]"}});
    insertRow(
        "TextOrPictureInfos",
        {{"id", "picture"}, {"studySetId", kCanvasDeleteSet}, {"filePathName", kCanvas}, {"type", 1}, {"data", "pictures/a.png"}});
    tk::test::writeFile(picture(), "png");
  }
  QString picture() const { return QDir(folder).filePath("pictures/a.png"); }

  tk::test::TemporaryDataDirectory data;
  QString folder;
};

TEST_F(CardCanvasDeleteTest, DeleteAndRestoreCoverRowsAndPictureBytes) {
  drawOnCanvas();
  // Taken before the deletion, so the comparison after the restore covers the stored rows as a
  // whole, not just a count.
  const auto before = tk::test::storedRows();
  const auto snapshot =
      run(CardCanvasDeleteSupport::collectForContentModelsAsync({content("canvas1", EPickType::canvas)}));
  ASSERT_TRUE(snapshot && !snapshot->isEmpty());
  // Installed only now, so the sink records the deletion and not the rows inserted above.
  tk::test::ScopedRecordingSink sink;
  ASSERT_TRUE(run(CardCanvasDeleteSupport::deleteAsync(snapshot)));
  // The joined list is empty only if all three tables are.
  EXPECT_EQ(idsIn("DrawPaths") + idsIn("TextOrPictureInfos") + idsIn("DocumentLayers"), QStringList{});
  // Configurations are inserted without an id, so they are queried as rows.
  EXPECT_TRUE(tk::test::queryRows("SELECT * FROM InfiniteCanvasConfigs").empty());
  EXPECT_FALSE(QFile::exists(picture()));
  ASSERT_FALSE(sink.changes().empty());
  EXPECT_EQ(sink.changes().front().objectType, "InfiniteCanvasConfig");
  // A card canvas configuration is identified by its file name alone, while that of a mind map
  // carries the study set id in front.
  EXPECT_EQ(sink.changes().front().objectId, kCanvas);

  ASSERT_TRUE(run(CardCanvasDeleteSupport::restoreAsync(snapshot)));
  tk::test::expectSameRows(tk::test::storedRows(), before);
  // The file was gone, so its bytes must have come from the snapshot.
  EXPECT_EQ(tk::test::readFile(picture()), "png");
}

TEST_F(CardCanvasDeleteTest, APictureAnotherObjectNamesStays) {
  drawOnCanvas();
  // This row belongs to another document but names the same picture file. Deleting the canvas must
  // therefore keep the file, or the document would lose its picture.
  insertRow(
      "TextOrPictureInfos",
      {{"id", "copy"}, {"studySetId", kCanvasDeleteSet}, {"filePathName", "doc.pdf"}, {"type", 1}, {"data", "pictures/a.png"}});
  const auto snapshot =
      run(CardCanvasDeleteSupport::collectForContentModelsAsync({content("canvas1", EPickType::canvas)}));
  ASSERT_TRUE(run(CardCanvasDeleteSupport::deleteAsync(snapshot)));
  EXPECT_EQ(tk::test::readFile(picture()), "png");
}

TEST_F(CardCanvasDeleteTest, OnlyCanvasContentsHaveACanvas) {
  EXPECT_FALSE(run(CardCanvasDeleteSupport::collectForContentModelsAsync({content("text", EPickType::textExtract)})));
  // An absent snapshot counts as success, so a caller can pass on the result of collecting without
  // checking it first.
  EXPECT_TRUE(run(CardCanvasDeleteSupport::deleteAsync(std::nullopt)));
}

TEST_F(CardCanvasDeleteTest, ALayerAndAConfigurationAreNothingToShow) {
  EXPECT_FALSE(run(CardCanvasDeleteSupport::hasRenderableContentAsync(content("canvas1", EPickType::canvas))));
  const auto snapshot =
      run(CardCanvasDeleteSupport::collectForContentModelsAsync({content("canvas1", EPickType::canvas)}));
  // Not empty although there is nothing to show: the layer and the configuration still have to be
  // deleted.
  EXPECT_FALSE(snapshot->isEmpty());
  drawOnCanvas();
  EXPECT_TRUE(run(CardCanvasDeleteSupport::hasRenderableContentAsync(content("canvas1", EPickType::canvas))));
  // The id is that of the drawn canvas, so the type alone makes the answer false.
  EXPECT_FALSE(run(CardCanvasDeleteSupport::hasRenderableContentAsync(content("canvas1", EPickType::textInput))));
}

// Deletes the snapshot's rows in a transaction of its own that fails
// afterwards when asked to, as a mind map's deletion may.
bool deleteMindMapCanvasInTransaction(const MindMapCanvasDeleteSnapshot& snapshot, bool failAfterwards) {
  // An exception in the body rolls the transaction back. awaitOutcome turns it into a value, so a
  // failure comes back as false and does not end the test.
  const auto outcome =
      run(tk::awaitOutcome(tk::test::database()->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
        co_await MindMapCanvasDeleteSupport::deleteInTransactionAsync(txn, snapshot);
        if (failAfterwards) throw std::runtime_error("the mind map row stays");
      })));
  return bool(outcome);
}

TEST_F(CardCanvasDeleteTest, AMindMapCanvasGoesWithItsMindMapsTransactionOnly) {
  const auto mindMapRow = [](const char* id) {
    // The canvas of a mind map is found by its file name, the prefix mindmap:: followed by the
    // mind map's id, here map.
    return tk::Json{{"id", id}, {"studySetId", kCanvasDeleteSet}, {"filePathName", "mindmap::map"}};
  };
  auto stroke = mindMapRow("mindStroke");
  stroke["points"] = "[1]";
  insertRow("DrawPaths", stroke);
  auto picture = mindMapRow("mindPicture");
  picture["type"] = 1;
  picture["data"] = "pictures/m.png";
  insertRow("TextOrPictureInfos", picture);
  insertRow("InfiniteCanvasConfigs", {{"studySetId", kCanvasDeleteSet}, {"filePathName", "mindmap::map"}, {"backgroundStyle", 0}});
  tk::test::writeFile(QDir(folder).filePath("pictures/m.png"), "png");
  const auto snapshot = run(MindMapCanvasDeleteSupport::collectAsync({kCanvasDeleteSet, "map"}));
  // No row belongs to this id, and the card canvas rows made in SetUp must not be picked up for
  // it.
  EXPECT_TRUE(run(MindMapCanvasDeleteSupport::collectAsync({kCanvasDeleteSet, "empty"})).isEmpty());

  // The rows are deleted first and the body throws afterwards, so finding both again shows that
  // the deletion is part of the transaction. The completing call is not made after a failure.
  EXPECT_FALSE(deleteMindMapCanvasInTransaction(snapshot, true));
  EXPECT_EQ(idsIn("DrawPaths") + idsIn("TextOrPictureInfos"), QStringList({"mindStroke", "mindPicture"}));

  tk::test::ScopedRecordingSink sink;
  ASSERT_TRUE(deleteMindMapCanvasInTransaction(snapshot, false));
  // Called only after the commit. The rows are already gone, and this step deals with the picture
  // file.
  run(MindMapCanvasDeleteSupport::completeDeleteAsync(snapshot));
  EXPECT_EQ(idsIn("DrawPaths") + idsIn("TextOrPictureInfos"), QStringList{});
  EXPECT_EQ(idsIn("DocumentLayers"), QStringList{"layer"});
  // Two configurations existed, and the one left belongs to the card canvas, as does the remaining
  // layer.
  EXPECT_EQ(tk::test::queryRows("SELECT filePathName FROM InfiniteCanvasConfigs").size(), 1u);
  EXPECT_FALSE(QFile::exists(QDir(folder).filePath("pictures/m.png")));
  // One change each for the stroke, the picture and the configuration. The rolled back attempt
  // came before the sink was installed and does not count.
  ASSERT_EQ(sink.changes().size(), 3u);
  EXPECT_EQ(sink.changes().front().objectId, QString(kCanvasDeleteSet) + "::mindmap::map");
}

TEST_F(CardCanvasDeleteTest, AMindMapsDeletionRemovesOnlyRegularFilesAndNeverWhatALinkNames) {
  const QTemporaryDir outside;
  const QString secret = outside.filePath("secret.png");
  tk::test::writeFile(secret, "secret");
  tk::test::writeFile(QDir(folder).filePath("pictures/kept.png"), "kept");
  // One link leads out of the study set folder and the next one to a file inside it, so staying
  // within the folder is not enough for a target to be deleted.
  ASSERT_TRUE(QFile::link(secret, QDir(folder).filePath("pictures/out.png")));
  ASSERT_TRUE(QFile::link(QDir(folder).filePath("pictures/kept.png"), QDir(folder).filePath("pictures/in.png")));
  // A directory under a picture's name, to show that an entry which is no regular file is left
  // alone.
  ASSERT_TRUE(QDir(folder).mkpath("pictures/folder.png"));
  for (const char* name : {"out.png", "in.png", "folder.png"}) {
    insertRow("TextOrPictureInfos", {{"id", name},
                                     {"studySetId", kCanvasDeleteSet},
                                     {"filePathName", "mindmap::map"},
                                     {"type", 1},
                                     {"data", QStringLiteral("pictures/%1").arg(name).toStdString()}});
  }
  const auto snapshot = run(MindMapCanvasDeleteSupport::collectAsync({kCanvasDeleteSet, "map"}));
  ASSERT_TRUE(deleteMindMapCanvasInTransaction(snapshot, false));
  run(MindMapCanvasDeleteSupport::completeDeleteAsync(snapshot));
  // The rows go in any case; only the removal of files is selective.
  EXPECT_EQ(idsIn("TextOrPictureInfos"), QStringList{});
  EXPECT_EQ(tk::test::readFile(secret), "secret");
  EXPECT_EQ(tk::test::readFile(QDir(folder).filePath("pictures/kept.png")), "kept");
  // The links themselves stay as well, so a link is skipped, neither followed nor removed.
  EXPECT_TRUE(QFileInfo(QDir(folder).filePath("pictures/out.png")).isSymLink());
  EXPECT_TRUE(QFileInfo(QDir(folder).filePath("pictures/in.png")).isSymLink());
  EXPECT_TRUE(QFileInfo(QDir(folder).filePath("pictures/folder.png")).isDir());
}

}  // namespace
