/*
 * Loads picture files through the source image cache and checks the decoded size, the back-off
 * after a failure, the refusal of paths and sizes, and the release of pictures by page. The cache
 * gets its folder and its clock as callbacks into the fixture, so a test moves time by changing
 * now instead of waiting. SetUp makes the folder one level below the temporary root, which leaves
 * room for a file outside it.
 */
#include "folira/widgets/pdf_viewer_source_images.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PdfViewerSourceImagesTest : public ::testing::Test {
 protected:
  QString writePicture(const QString& name, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString path = folder.filePath(name);
    EXPECT_TRUE(picture.save(path, "PNG"));
    return path;
  }

  std::optional<QImage> load(const QString& path) { return QCoro::waitFor(images.tryLoadImageFromPath(path)); }

  QTemporaryDir root;
  QDir folder{root.path() + "/set"};
  qint64 now = 1000;
  PdfViewerSourceImages images{[this] { return std::optional<QString>(folder.path()); }, [this] { return now; }};

  void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder.path())); }
};

TEST_F(PdfViewerSourceImagesTest, PicturesDecodeAtMost2048PixelsOnTheLongerSide) {
  struct Case {
    QSize file;
    QSize decoded;
  };
  // 4000 x 3000 shrinks by 2048 / 4000 = 0.512 to 2048 x 1536; the smaller picture is not
  // enlarged.
  for (const Case& row : {Case{{4000, 3000}, {2048, 1536}}, Case{{1200, 800}, {1200, 800}}}) {
    const std::optional<QImage> image = load(writePicture("p.png", row.file));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), row.decoded);
    EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
  }
}

TEST_F(PdfViewerSourceImagesTest, AFailedPathIsNotTouchedAgainFor2Seconds) {
  const QString path = folder.filePath("late.png");
  EXPECT_FALSE(load(path));
  writePicture("late.png", {10, 10});
  // The load failed at 1000, so 2999 is still too early and 3000 is not. The refused call at 2999
  // must not start the wait again, or the load at 3000 would fail.
  now += 1999;
  EXPECT_FALSE(load(path)) << "tried again within the back-off";
  now += 1;
  EXPECT_TRUE(load(path));
  QFile::remove(path);
  writePicture("late.png", {10, 10});
  EXPECT_TRUE(load(path)) << "a success cleared the back-off";
}

TEST_F(PdfViewerSourceImagesTest, PathsOutsideTheStudySetAndHugeFilesAreRefused) {
  QImage picture(10, 10, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const QString outside = root.filePath("outside.png");
  ASSERT_TRUE(picture.save(outside, "PNG"));
  writePicture("inside.png", {10, 10});
  QFile huge(folder.filePath("huge.png"));
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  ASSERT_TRUE(huge.resize(PdfViewerSourceImages::kMaxFileBytes + 1));
  huge.close();
  // Relative paths are taken from the set's folder, as inside.png below shows, so the second path
  // climbs out to the same outside file as the first.
  for (const QString& path : {outside, QStringLiteral("../outside.png"), folder.filePath("huge.png")})
    EXPECT_FALSE(load(path)) << path.toStdString();
  EXPECT_TRUE(load(QStringLiteral("inside.png")));
  EXPECT_TRUE(load(folder.filePath("inside.png")));
}

TEST_F(PdfViewerSourceImagesTest, CachedPicturesGoWithThePageTheyWereLoadedFor) {
  const QString path = writePicture("p.png", {100, 50});
  ASSERT_TRUE(QCoro::waitFor(images.picture(path, 3)));
  EXPECT_EQ(images.bytes(), 100 * 50 * 4);
  // The picture was loaded for page 3, so releasing page 2 frees nothing; the return value is the
  // number of bytes freed.
  EXPECT_EQ(images.releasePage(2), 0);
  EXPECT_EQ(images.releasePage(3), 100 * 50 * 4);
  EXPECT_EQ(images.bytes(), 0);
}

}  // namespace
