/*
 * Edits pictures through temporary files and checks the results, the undo history and the files
 * left on disk. Opening a picture writes a normalised copy, each rotation or crop adds another
 * file to the history, and closing removes what is not confirmed. The dialog tests drive the same
 * session through its dialog and crop view. Where timing matters, the worker threads are held back
 * while a test looks at the unfinished state or ends the session, and then released.
 */
#include "pages/study/image_editor_session.h"

#include "pages/study/image_crop_view.h"
#include "pages/study/image_editor_dialog.h"
#include "support/held_pool_workers.h"
#include "support/large_pictures.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using tk::test::HeldPoolWorkers;

// TMPDIR points into a folder of the test's own, so the files in the editor's temporary folder
// come from this test and can be counted.
class ImageEditorSessionTest : public ::testing::Test {
 protected:
  // The members are built before the body runs, so both temporary folders are made under the old
  // TMPDIR and the old value is saved before it is replaced.
  ImageEditorSessionTest() : previousTemp(qgetenv("TMPDIR")) { qputenv("TMPDIR", temp.path().toUtf8()); }
  ~ImageEditorSessionTest() override { qputenv("TMPDIR", previousTemp); }

  // The file name depends on the format alone, so a second picture of the same format in one test
  // overwrites the first. The size must be at least 10 x 10 to hold the corner mark.
  QString picture(QSize size, QColor fill, const char* format = "PNG",
                  QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(fill);
    // A mark in the top-left corner tells which way up the image is.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) image.setPixelColor(x, y, Qt::red);
    const QString path = source.filePath(QStringLiteral("photo.") + QString::fromLatin1(format).toLower());
    QImageWriter writer(path, format);
    // For a JPEG the turn is stored as orientation metadata while the pixels stay as they are,
    // like a photo taken with the camera held sideways.
    writer.setTransformation(turn);
    writer.write(image);
    return path;
  }
  static bool open(ImageEditorSession& session, const QString& path) { return tk::test::run(session.openAsync(path)); }
  static bool rotate(ImageEditorSession& session, bool clockwise) {
    return tk::test::run(session.rotateAsync(clockwise));
  }
  // The folder is shared by all sessions, so this also lists files of the other sessions a test
  // has opened.
  QStringList leftOver() const {
    return QDir(ImageEditorSession::temporaryFolder()).entryList(QDir::Files);
  }

  QTemporaryDir temp;
  QTemporaryDir source;
  QByteArray previousTemp;
  // Declared last, so it is destroyed before the two folders are removed.
  ImageEditorSession session;
};

TEST_F(ImageEditorSessionTest, UndoStepsBackThroughTheEditsButNeverPastTheNormalisedCopy) {
  ASSERT_TRUE(open(session, picture({40, 20}, Qt::white)));
  session.undo();
  EXPECT_EQ(session.history().size(), 1u) << "nothing to undo right after opening";
  ASSERT_TRUE(rotate(session, true));
  const QString firstTurn = *session.currentFile();
  ASSERT_TRUE(rotate(session, true));
  session.undo();
  EXPECT_EQ(*session.currentFile(), firstTurn);
  EXPECT_EQ(QImage(firstTurn).size(), QSize(20, 40));
  // Two turns made three files, counting the normalised copy. Two are left, so undo also deletes
  // the file it steps back from.
  EXPECT_EQ(leftOver().size(), 2);
}

TEST_F(ImageEditorSessionTest, CroppingCutsTheFrameInImagePixels) {
  ASSERT_TRUE(open(session, picture({40, 20}, Qt::white)));
  // The frame reaches below the image and is cut to it: from y 5 to the bottom at 20 leaves 15
  // rows, while the width of 30 fits.
  ASSERT_TRUE(tk::test::run(session.cropAsync(QRect(5, 5, 30, 100))));
  EXPECT_EQ(QImage(*session.currentFile()).size(), QSize(30, 15));
}

TEST_F(ImageEditorSessionTest, TransparentImagesStayTransparentAndOthersBecomeJpeg) {
  ASSERT_TRUE(open(session, picture({40, 20}, QColor(0, 0, 0, 0))));
  EXPECT_TRUE(session.currentFile()->endsWith(".png"));
  // The pixel lies outside the red corner mark, so it shows the transparent fill.
  EXPECT_EQ(qAlpha(QImage(*session.currentFile()).pixel(30, 15)), 0);
  ImageEditorSession opaque;
  ASSERT_TRUE(open(opaque, picture({40, 20}, Qt::blue, "JPEG")));
  EXPECT_TRUE(opaque.currentFile()->endsWith(".jpg"));
  // Destroying a session does not remove the files it has made, so the extra session is closed
  // explicitly.
  opaque.close(false);
}

TEST_F(ImageEditorSessionTest, APhotoStoredSidewaysIsShownUpright) {
  // The file holds 40 x 20 pixels with a quarter turn noted beside them. The normalised copy has
  // the turn applied to its pixels, hence 20 x 40.
  ASSERT_TRUE(open(session, picture({40, 20}, Qt::white, "JPEG", QImageIOHandler::TransformationRotate90)));
  const QImage upright(*session.currentFile());
  EXPECT_EQ(upright.size(), QSize(20, 40));
  EXPECT_GT(qRed(upright.pixel(upright.width() - 3, 3)), 200) << "the corner mark turned with the photo";
}

TEST_F(ImageEditorSessionTest, ClosingLeavesOnlyTheConfirmedFileUntilTheCallerDeletesIt) {
  const QString sourceFile = picture({40, 20}, Qt::white);
  ASSERT_TRUE(open(session, sourceFile));
  ASSERT_TRUE(rotate(session, false));
  const QString confirmed = *session.currentFile();
  // Closing with true keeps the current file, here the rotated one, and deletes the rest of the
  // history. From then on the caller owns that file.
  session.close(true);
  EXPECT_EQ(leftOver(), QStringList{QFileInfo(confirmed).fileName()});
  ImageEditorSession::deleteTemporaryFile(sourceFile);
  EXPECT_TRUE(QFile::exists(sourceFile)) << "a file outside the editor's folder is never deleted";
  ImageEditorSession::deleteTemporaryFile(confirmed);
  EXPECT_TRUE(leftOver().isEmpty());

  ImageEditorSession cancelled;
  ASSERT_TRUE(open(cancelled, sourceFile));
  cancelled.close(false);
  EXPECT_TRUE(leftOver().isEmpty());
  // A closed session can be opened again, and a failed opening leaves nothing in the folder.
  EXPECT_FALSE(open(cancelled, source.filePath("missing.png")));
  EXPECT_TRUE(leftOver().isEmpty());
}

TEST_F(ImageEditorSessionTest, TheCopyMadeOnTheWorkerIsTheImageAsTheEditorWritesIt) {
  const QString transparent = picture({40, 20}, QColor(0, 0, 0, 0));
  ASSERT_TRUE(open(session, transparent));
  // PNG loses nothing, so the copy can be compared pixel by pixel. The conversion gives both
  // images the same format, as images of different formats do not compare equal.
  EXPECT_EQ(QImage(*session.currentFile()), QImage(transparent).convertToFormat(QImage::Format_ARGB32));

  // This overwrites the transparent photo.png, so the comparison above has to come first.
  const QString opaqueSource = picture({40, 20}, Qt::blue, "PNG");
  QByteArray expected;
  QBuffer buffer(&expected);
  buffer.open(QIODevice::WriteOnly);
  // The expected bytes come from the same encoder at the same quality, so the session's file must
  // match byte for byte. A second lossy pass or another quality would show up here.
  QImage(opaqueSource).save(&buffer, "JPEG", ImageEditorSession::normalizedQuality);
  ImageEditorSession opaque;
  ASSERT_TRUE(open(opaque, opaqueSource));
  QFile written(*opaque.currentFile());
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), expected);
  opaque.close(false);
}

TEST_F(ImageEditorSessionTest, ASessionGoneBeforeItsCopyIsMadeLeavesNoFileBehind) {
  auto gone = std::make_unique<ImageEditorSession>();
  HeldPoolWorkers workers;
  auto opening = gone->openAsync(picture({400, 200}, Qt::white));
  // The session goes while its copy still waits for a worker. The task outlives it, so it must
  // finish without the session, report failure and leave no file.
  gone.reset();
  workers.release();
  EXPECT_FALSE(tk::test::run(std::move(opening)));
  EXPECT_TRUE(leftOver().isEmpty());
}

TEST_F(ImageEditorSessionTest, TheDialogShowsProgressUntilTheCopyIsMade) {
  ImageEditorDialog dialog(session);
  dialog.resize(800, 600);
  HeldPoolWorkers workers;
  auto loading = dialog.loadAsync(picture({400, 200}, Qt::white));
  EXPECT_TRUE(dialog.isLoading()) << "the copy is made off the event loop";
  EXPECT_FALSE(dialog.cropView().isVisibleTo(&dialog));
  const auto confirm = dialog.findChildren<QPushButton*>();
  EXPECT_TRUE(std::none_of(confirm.begin(), confirm.end(), [](QPushButton* button) {
    return button->text() == QStringLiteral("确认") && button->isEnabled();
  }));
  workers.release();
  ASSERT_TRUE(tk::test::run(std::move(loading)));
  EXPECT_FALSE(dialog.isLoading());
  EXPECT_TRUE(dialog.cropView().isVisibleTo(&dialog));
  // A newly loaded picture starts with the frame around the whole image.
  EXPECT_EQ(dialog.cropView().cropRect(), QRect(0, 0, 400, 200));

  ImageEditorSession unreadable;
  ImageEditorDialog refused(unreadable);
  bool closed = false;
  QObject::connect(&refused, &QDialog::rejected, [&] { closed = true; });
  // The session cannot read the file, so loading returns false and the dialog rejects itself; the
  // caller does not have to close it.
  EXPECT_FALSE(tk::test::run(refused.loadAsync(source.filePath("missing.png"))));
  EXPECT_TRUE(closed) << "an image that cannot be read closes the editor";
}

// A photo the image decoder's budget holds opens and turns at full size; a
// larger picture is refused in words that say it is too large.
TEST_F(ImageEditorSessionTest, A48MegapixelPhotoOpensAndTurnsAtFullSizeAndALargerPictureIsRefusedAsTooLarge) {
  using tk::test::LargePictures;
  const LargePictures pictures;
  // The dialog gets a parent here, as notices are shown on the parent and not in the dialog.
  QWidget host;
  ImageEditorDialog dialog(session, &host);
  ASSERT_TRUE(tk::test::run(dialog.loadAsync(pictures.photo)));
  EXPECT_EQ(dialog.cropView().cropRect(), QRect(QPoint(), LargePictures::photoSize));
  ASSERT_TRUE(tk::test::run(dialog.rotateAsync(true)));
  EXPECT_EQ(dialog.cropView().cropRect(), QRect(QPoint(), LargePictures::photoSize.transposed()));

  const struct {
    QString picture;
    const char* notice;
  } refusals[] = {{pictures.beyondBudget, "提示：该图片过大，请更换图片"},
                  {source.filePath("missing.png"), "提示：该图片无法解析，请更换图片"}};
  for (const auto& [picture, notice] : refusals) {
    // Each refusal gets a parent of its own, so the one notice found there belongs to this
    // picture.
    QWidget over;
    ImageEditorSession refusing;
    ImageEditorDialog refused(refusing, &over);
    EXPECT_FALSE(tk::test::run(refused.loadAsync(picture)));
    const auto shown = over.findChildren<QLabel*>("study_detail_notice");
    ASSERT_EQ(shown.size(), 1) << notice;
    EXPECT_EQ(shown.front()->text(), QString::fromUtf8(notice));
  }
}

TEST_F(ImageEditorSessionTest, TheCropViewZoomsAroundThePointerUpToEightTimes) {
  ImageCropView view;
  view.resize(400, 200);
  view.setImage(QImage(400, 200, QImage::Format_RGB32));
  // The second argument is the zoom to reach, not a factor. View and image are both 400 x 200, so
  // the pointer is over image pixel (100, 50); at zoom 2 that pixel is 200 from the image's left
  // edge, which puts the edge at 100 - 200 = -100, and the top at 50 - 100 = -50.
  view.zoomAt(QPointF(100, 50), 2);
  EXPECT_EQ(view.imageArea(), QRectF(-100, -50, 800, 400)) << "the pixel under the pointer stays there";
  view.zoomAt(QPointF(100, 50), 100);
  EXPECT_EQ(view.zoom(), ImageCropView::maxZoom);
  // A zoom below 1 is raised to 1, where the image fills the view again and no offset is left from
  // the earlier zooms.
  view.zoomAt(QPointF(100, 50), 0.2);
  EXPECT_EQ(view.zoom(), 1);
  EXPECT_EQ(view.imageArea(), QRectF(0, 0, 400, 200));

  // An angle delta of 120 is one notch of a common mouse wheel, and it takes the zoom from 1 to
  // 1.2.
  QWheelEvent notch(QPointF(200, 100), view.mapToGlobal(QPointF(200, 100)), {}, QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&view, &notch);
  EXPECT_NEAR(view.zoom(), 1.2, 1e-9);
}

TEST_F(ImageEditorSessionTest, DragsOnAZoomedCropViewMoveTheFrameInImagePixelsOrPanTheImage) {
  ImageCropView view;
  view.resize(400, 200);
  view.setImage(QImage(400, 200, QImage::Format_RGB32));
  view.setCropRect(QRectF(150, 75, 100, 50));
  // Zooming by two around the centre puts the image's left edge at -200, so the frame's right edge
  // at image x 250 appears at 250 * 2 - 200 = 300.
  view.zoomAt(QPointF(200, 100), 2);
  // Sends a press, a single move and a release straight to the view. The release reports no button
  // held, as a real one does.
  const auto drag = [&](QPointF from, QPointF to) {
    for (const auto& [type, at] : {std::pair{QEvent::MouseButtonPress, from}, std::pair{QEvent::MouseMove, to},
                                   std::pair{QEvent::MouseButtonRelease, to}}) {
      QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&view, &event);
    }
  };
  // The frame's right edge lies at x 300 of the view now.
  drag(QPointF(300, 100), QPointF(280, 100));
  EXPECT_EQ(view.cropRect(), QRect(150, 75, 90, 50)) << "20 view pixels are 10 image pixels";
  // The drag starts outside the frame, so it moves the image. The left edge would go from -200 to
  // 100 and stops at 0; the top stays at -100 because the drag is level.
  drag(QPointF(20, 20), QPointF(320, 20));
  EXPECT_EQ(view.imageArea(), QRectF(0, -100, 800, 400)) << "panned up to the image's left edge, no further";
  EXPECT_EQ(view.cropRect(), QRect(150, 75, 90, 50));
}

TEST_F(ImageEditorSessionTest, TheDialogCropsToItsFrameAndUndoesIt) {
  ImageEditorDialog dialog(session);
  dialog.resize(800, 600);
  ASSERT_TRUE(tk::test::run(dialog.loadAsync(picture({400, 200}, Qt::white))));
  dialog.cropView().setCropRect(QRectF(10.7, 20.2, 100.5, 50.9));
  // The frame is brought to whole pixels: the edges 10.7, 20.2, 111.2 and 71.1 cut down to 10, 20,
  // 111 and 71, which makes 101 x 51.
  EXPECT_EQ(dialog.cropView().cropRect(), QRect(10, 20, 101, 51));
  ASSERT_TRUE(tk::test::run(dialog.cropToFrameAsync()));
  EXPECT_EQ(QImage(*session.currentFile()).size(), QSize(101, 51));
  EXPECT_EQ(dialog.cropView().cropRect(), QRect(0, 0, 101, 51)) << "the frame starts again as the whole image";
  ASSERT_TRUE(tk::test::run(dialog.undoAsync()));
  EXPECT_EQ(QImage(*session.currentFile()).size(), QSize(400, 200));
  // Undo brings back the picture and not the frame that cropped it; the frame is again the whole
  // image.
  EXPECT_EQ(dialog.cropView().cropRect(), QRect(0, 0, 400, 200));
}

TEST_F(ImageEditorSessionTest, AnEditIsMadeOffTheEventLoopAndAFailedOneKeepsThePictureQuietly) {
  ImageEditorDialog dialog(session);
  dialog.resize(800, 600);
  ASSERT_TRUE(tk::test::run(dialog.loadAsync(picture({400, 200}, Qt::white))));
  HeldPoolWorkers workers;
  auto turning = dialog.rotateAsync(true);
  EXPECT_TRUE(dialog.isLoading()) << "the turn is made on a worker thread";
  EXPECT_FALSE(dialog.cropView().isVisibleTo(&dialog)) << "the progress bar shows meanwhile";
  // The refusal must come at once, without a worker: the workers are still held, so a queued edit
  // would never finish here.
  EXPECT_FALSE(tk::test::run(dialog.rotateAsync(true))) << "one edit at a time";
  EXPECT_EQ(session.history().size(), 1u);
  workers.release();
  ASSERT_TRUE(tk::test::run(std::move(turning)));
  EXPECT_EQ(session.history().size(), 2u);
  EXPECT_EQ(dialog.cropView().cropRect(), QRect(0, 0, 200, 400)) << "the turned image is swapped in";

  // The current file becomes unreadable: the edit fails and nothing changes.
  QFile current(*session.currentFile());
  // The file is spoiled on disk while the dialog still shows its picture. The crop fails, so an
  // edit reads the current file again.
  ASSERT_TRUE(current.open(QIODevice::WriteOnly | QIODevice::Truncate));
  current.write("not an image");
  current.close();
  EXPECT_FALSE(tk::test::run(dialog.cropToFrameAsync()));
  EXPECT_EQ(session.history().size(), 2u);
  EXPECT_FALSE(dialog.isLoading());
  EXPECT_EQ(dialog.cropView().cropRect(), QRect(0, 0, 200, 400));
  EXPECT_TRUE(dialog.findChildren<QLabel*>("study_detail_notice").isEmpty());
}

TEST_F(ImageEditorSessionTest, AnEditFinishingAfterTheSessionClosedOrWentLeavesNoFileBehind) {
  ASSERT_TRUE(open(session, picture({400, 200}, Qt::white)));
  HeldPoolWorkers workers;
  auto turning = session.rotateAsync(true);
  // Closing while the turn is pending empties the history, and the late result is thrown away
  // together with its file.
  session.close(false);
  workers.release();
  EXPECT_FALSE(tk::test::run(std::move(turning)));
  EXPECT_TRUE(session.history().isEmpty());
  EXPECT_TRUE(leftOver().isEmpty());

  auto gone = std::make_unique<ImageEditorSession>();
  ASSERT_TRUE(open(*gone, picture({400, 200}, Qt::white)));
  // The first session is closed and has no files left, so this list holds the new session's
  // normalised copy.
  const QStringList normalised = leftOver();
  HeldPoolWorkers held;
  auto cropping = gone->cropAsync(QRect(0, 0, 10, 10));
  gone.reset();
  held.release();
  EXPECT_FALSE(tk::test::run(std::move(cropping)));
  // The unfinished crop adds no file, while the copy made earlier stays, since the session was
  // destroyed without being closed.
  EXPECT_EQ(leftOver(), normalised);
}

}  // namespace
