/*
 * Inserts pictures through PictureInsertHelper into a folder on disk and a fake object store, then
 * checks both the returned record and the file it names. Depending on the bytes and the options, a
 * picture is stored as PNG, as JPEG or unchanged. If the image or the command fails, no file may
 * stay behind. The last test also calls the suffix and decode helpers directly.
 */
#include "pages/command/picture_insert_helper.h"

#include "../../database/repos_test_fixture.h"
#include "fake_draw_object_controller.h"
#include "registered_fake.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/paste_item_clones.h"
#include "utils/bounded_image_decode.h"
#include "utils/picture_suffix.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>

namespace {

using tk::test::run;

const StudySet kPictureSet{.id = "5d0c8f2e-6a7b-4c1d-9e3f-0a1b2c3d4e5f", .name = "s", .dir = "s"};

// The ARGB32 format keeps the alpha of fill, which PNG preserves and JPEG cannot store.
QByteArray imageBytes(QSize size, const char* format, QColor fill) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(fill);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

class PictureInsertHelperTest : public ReposTest {
 protected:
  // Aims every picture at the point (300, 400) on page 2, so the tests vary just the bytes and the
  // space.
  std::optional<TextOrPictureInfo> insert(PictureInsertHelper::Bytes bytes,
                                          EPositionType space = EPositionType::pdfPage) {
    return run(PictureInsertHelper::insertImageBytesAsync(manager, kPictureSet, std::move(bytes),
                                                          {.filePathName = "doc", .layerId = "layer",
                                                           .point = {300, 400}, .pageNumber = 2,
                                                           .positionType = space}));
  }
  QString folder() const { return run(kPictureSet.directoryAsync()); }
  // Looks at the top level of the folder, where pictures land under bare names.
  QStringList files() const { return QDir(folder()).entryList(QDir::Files); }
  QImage stored(const TextOrPictureInfo& record) const { return QImage(QDir(folder()).filePath(record.data)); }

  RegisteredFake<DrawObjectController, FakeDrawObjectController> objects;
  std::shared_ptr<CommandManager> manager = std::make_shared<CommandManager>();
};

TEST_F(PictureInsertHelperTest, APictureIsCentredOnThePointAtTheDefaultWidth) {
  const auto page = insert({.data = imageBytes({400, 200}, "JPEG", Qt::red)});
  ASSERT_TRUE(page);
  // 400 by 200 shrinks to width 100 and, at the same ratio, height 50. The offsets equal the given
  // point, so they hold the centre of the picture, not its corner.
  EXPECT_EQ(std::tuple(page->offsetX, page->offsetY, page->width, page->height, page->pageNumber),
            std::tuple(300.0, 400.0, 100.0, 50.0, qint64(2)));
  EXPECT_FALSE(page->data.contains('/')) << "a bare name in the set's folder";
  const auto canvas = insert({.data = imageBytes({400, 200}, "JPEG", Qt::red)}, EPositionType::canvas);
  ASSERT_TRUE(canvas);
  // On a canvas both sides are scaled by a further 0.352778: 100 gives 35.2778 and 50 gives
  // 17.6389. The record gets page 1 although the call passed 2.
  EXPECT_NEAR(canvas->width, 35.2778, 1e-4);
  EXPECT_NEAR(canvas->height, 17.6389, 1e-4);
  EXPECT_EQ(canvas->pageNumber, 1);
  EXPECT_EQ(objects->objects.size(), 2u);
}

TEST_F(PictureInsertHelperTest, TransparentPicturesStayPngAndOpaqueOnesBecomeJpeg) {
  const auto transparent = insert({.data = imageBytes({40, 40}, "PNG", QColor(0, 0, 255, 0))});
  ASSERT_TRUE(transparent);
  EXPECT_TRUE(transparent->data.endsWith(".png"));
  EXPECT_EQ(qAlpha(stored(*transparent).pixel(5, 5)), 0);
  const auto opaque = insert({.data = imageBytes({40, 40}, "PNG", Qt::green)});
  ASSERT_TRUE(opaque);
  EXPECT_TRUE(opaque->data.endsWith(".jpg"));
  const QByteArray kept = imageBytes({40, 40}, "PNG", Qt::green);
  // keepBytes bypasses the conversion that turned the same opaque picture into a JPEG above. The
  // extension " PNG" is trimmed and lowered to .png.
  const auto pasted = insert({.data = kept, .keepBytes = true, .preferredExtension = " PNG"});
  ASSERT_TRUE(pasted);
  EXPECT_TRUE(pasted->data.endsWith(".png"));
  QFile file(QDir(folder()).filePath(pasted->data));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), kept) << "kept bytes are stored byte for byte";
}

TEST_F(PictureInsertHelperTest, NothingIsLeftBehindWhenTheImageOrTheCommandFails) {
  EXPECT_FALSE(insert({.data = QByteArray("not an image")}));
  // Now the image is valid and adding the object fails, so a picture file already written has to
  // be gone again.
  objects->refuseWrites = true;
  EXPECT_FALSE(insert({.data = imageBytes({40, 40}, "JPEG", Qt::red)}));
  EXPECT_TRUE(files().isEmpty()) << files().join(", ").toStdString();
}

TEST_F(PictureInsertHelperTest, PastedPicturesKeepOnlyPictureSuffixesAndHugeClaimsAreNotDecoded) {
  // The listed picture suffixes are kept in lower case, and the rest, svg included, falls back to
  // .jpg. ".png/../x" does not count as a PNG, while " png" without a dot does.
  const struct {
    const char* given;
    const char* suffix;
  } cases[] = {{"a.PNG", ".png"}, {"b.jpeg", ".jpeg"}, {"c.webp", ".webp"}, {"d.gif", ".gif"}, {"e.bmp", ".bmp"},
               {"f.svg", ".jpg"}, {"g", ".jpg"}, {"../h.exe", ".jpg"}, {".png/../x", ".jpg"}, {" png", ".png"}};
  for (const auto& [given, suffix] : cases) EXPECT_EQ(writablePictureSuffix(given), suffix) << given;
  const QString pasted = paste_item_clones::pastedPictureName("source.png");
  EXPECT_TRUE(pasted.endsWith(".png") && !pasted.startsWith("source") && !pasted.contains('/'));
  const auto kept = insert({.data = imageBytes({40, 40}, "PNG", Qt::green), .keepBytes = true,
                            .preferredExtension = "../../evil"});
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->data.endsWith(".jpg") && !kept->data.contains('/')) << kept->data.toStdString();

  // A tiny PNG whose header claims 60,000 by 60,000 pixels.
  QByteArray huge = imageBytes({1, 1}, "PNG", Qt::red);
  // In a PNG the width starts at byte 16, after the signature and the first chunk's length and
  // type, and the height at byte 20, both big-endian. The claimed 3.6 billion pixels would take
  // 14.4 GB at four bytes each.
  const auto side = qToBigEndian<quint32>(60000);
  huge.replace(16, 4, reinterpret_cast<const char*>(&side), 4);
  huge.replace(20, 4, reinterpret_cast<const char*>(&side), 4);
  EXPECT_FALSE(bounded_image_decode::probeSize(huge));
  EXPECT_TRUE(bounded_image_decode::decode(huge).isNull());
  EXPECT_FALSE(insert({.data = huge}));
  // The counter-check: an ordinary header yields its size, so probing does not simply refuse
  // everything.
  EXPECT_EQ(bounded_image_decode::probeSize(imageBytes({30, 20}, "PNG", Qt::red)), QSize(30, 20));
}

}  // namespace
