#include "pages/study/image_editor_session.h"

#include "pages/study/image_crop_view.h"
#include "pages/study/image_editor_dialog.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ImageEditorSessionTest : public ::testing::Test {
 protected:
  ImageEditorSessionTest() : previousTemp(qgetenv("TMPDIR")) { qputenv("TMPDIR", temp.path().toUtf8()); }
  ~ImageEditorSessionTest() override { qputenv("TMPDIR", previousTemp); }

  QString picture(QSize size, QColor fill, const char* format = "PNG",
                  QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(fill);
    // A mark in the top-left corner tells which way up the image is.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) image.setPixelColor(x, y, Qt::red);
    const QString path = source.filePath(QStringLiteral("photo.") + QString::fromLatin1(format).toLower());
    QImageWriter writer(path, format);
    writer.setTransformation(turn);
    writer.write(image);
    return path;
  }
  QStringList leftOver() const {
    return QDir(ImageEditorSession::temporaryFolder()).entryList(QDir::Files);
  }

  QTemporaryDir temp;
  QTemporaryDir source;
  QByteArray previousTemp;
  ImageEditorSession session;
};

TEST_F(ImageEditorSessionTest, UndoStepsBackThroughTheEditsButNeverPastTheNormalisedCopy) {
  ASSERT_TRUE(session.open(picture({40, 20}, Qt::white)));
  session.undo();
  EXPECT_EQ(session.history().size(), 1u) << "nothing to undo right after opening";
  ASSERT_TRUE(session.rotate(true));
  const QString firstTurn = *session.currentFile();
  ASSERT_TRUE(session.rotate(true));
  session.undo();
  EXPECT_EQ(*session.currentFile(), firstTurn);
  EXPECT_EQ(QImage(firstTurn).size(), QSize(20, 40));
  EXPECT_EQ(leftOver().size(), 2);
}

TEST_F(ImageEditorSessionTest, CroppingCutsTheFrameInImagePixels) {
  ASSERT_TRUE(session.open(picture({40, 20}, Qt::white)));
  ASSERT_TRUE(session.crop(QRect(5, 5, 30, 100)));
  EXPECT_EQ(QImage(*session.currentFile()).size(), QSize(30, 15));
}

TEST_F(ImageEditorSessionTest, TransparentImagesStayTransparentAndOthersBecomeJpeg) {
  ASSERT_TRUE(session.open(picture({40, 20}, QColor(0, 0, 0, 0))));
  EXPECT_TRUE(session.currentFile()->endsWith(".png"));
  EXPECT_EQ(qAlpha(QImage(*session.currentFile()).pixel(30, 15)), 0);
  ImageEditorSession opaque;
  ASSERT_TRUE(opaque.open(picture({40, 20}, Qt::blue, "JPEG")));
  EXPECT_TRUE(opaque.currentFile()->endsWith(".jpg"));
  opaque.close(false);
}

TEST_F(ImageEditorSessionTest, APhotoStoredSidewaysIsShownUpright) {
  ASSERT_TRUE(session.open(picture({40, 20}, Qt::white, "JPEG", QImageIOHandler::TransformationRotate90)));
  const QImage upright(*session.currentFile());
  EXPECT_EQ(upright.size(), QSize(20, 40));
  EXPECT_GT(qRed(upright.pixel(upright.width() - 3, 3)), 200) << "the corner mark turned with the photo";
}

TEST_F(ImageEditorSessionTest, ClosingLeavesOnlyTheConfirmedFileUntilTheCallerDeletesIt) {
  const QString sourceFile = picture({40, 20}, Qt::white);
  ASSERT_TRUE(session.open(sourceFile));
  ASSERT_TRUE(session.rotate(false));
  const QString confirmed = *session.currentFile();
  session.close(true);
  EXPECT_EQ(leftOver(), QStringList{QFileInfo(confirmed).fileName()});
  ImageEditorSession::deleteTemporaryFile(sourceFile);
  EXPECT_TRUE(QFile::exists(sourceFile)) << "a file outside the editor's folder is never deleted";
  ImageEditorSession::deleteTemporaryFile(confirmed);
  EXPECT_TRUE(leftOver().isEmpty());

  ImageEditorSession cancelled;
  ASSERT_TRUE(cancelled.open(sourceFile));
  cancelled.close(false);
  EXPECT_TRUE(leftOver().isEmpty());
  EXPECT_FALSE(cancelled.open(source.filePath("missing.png")));
  EXPECT_TRUE(leftOver().isEmpty());
}

TEST_F(ImageEditorSessionTest, TheDialogCropsToItsFrameAndUndoesIt) {
  ASSERT_TRUE(session.open(picture({400, 200}, Qt::white)));
  ImageEditorDialog dialog(session);
  dialog.resize(800, 600);
  dialog.cropView().setCropRect(QRectF(10.7, 20.2, 100.5, 50.9));
  EXPECT_EQ(dialog.cropView().cropRect(), QRect(10, 20, 101, 51));
  dialog.cropToFrame();
  EXPECT_EQ(QImage(*session.currentFile()).size(), QSize(101, 51));
  EXPECT_EQ(dialog.cropView().cropRect(), QRect(0, 0, 101, 51)) << "the frame starts again as the whole image";
  dialog.undo();
  EXPECT_EQ(QImage(*session.currentFile()).size(), QSize(400, 200));
}

}  // namespace
