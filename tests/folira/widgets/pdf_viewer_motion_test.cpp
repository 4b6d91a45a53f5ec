/*
 * Pinches a three-page viewer and compares what it paints. During the gesture the first page's
 * overlay may be painted for the first frame only; once the gesture has settled, the picture must
 * match, pixel for pixel, that of a new viewer given the same matrix. Both viewers take their
 * settings from params() and share one overlay counter, so the test reads it before and after a
 * single frame.
 */
#include "../../../tools/pdf_viewer_shot.h"

#include "../drawpath/channel_difference.h"
#include "folira/widgets/pdf_viewer_page_layer.h"
#include "folira/widgets/support/viewer_harness.h"

#include <gtest/gtest.h>

namespace {

// A viewer whose pages carry a translucent antialiased overlay, as ink
// lies over a page, counting the overlay's paints of the first page.
class PdfViewerMotionTest : public ::testing::Test {
 protected:
  PdfViewerParams params() {
    PdfViewerParams params;
    params.backgroundColor = QColor(40, 90, 160);
    params.pageShadow = PdfBoxShadow{.color = QColor(0, 0, 0, 90), .offset = QPointF(2, 3), .blurRadius = 6};
    params.pageOverlayPainters = std::make_shared<const std::vector<PdfPagePainter>>(std::vector<PdfPagePainter>{
        [this](QPainter& canvas, const QRectF& rect, const PageInfo&) {
          // Only a rect that starts above y = 100 counts as the first page, so overlays of the
          // pages below leave the counter alone.
          if (rect.top() < 100) ++firstPageOverlays;
          canvas.save();
          canvas.setRenderHint(QPainter::Antialiasing);
          canvas.setPen(QPen(QColor(0, 0, 200, 140), 3.3));
          canvas.drawLine(rect.topLeft() + QPointF(30.4, 60.2), rect.center());
          canvas.restore();
        }});
    return params;
  }

  // The page layer as a screen of pixel ratio 2 gets it.
  static QImage frame(PdfViewer& viewer) {
    QImage target((QSizeF(viewer.size()) * 2).toSize(), QImage::Format_RGB32);
    target.setDevicePixelRatio(2);
    // Whatever the layer leaves unpainted stays magenta and stands out in a saved picture.
    target.fill(Qt::magenta);
    viewer.pageLayer().render(&target, QPoint(), QRegion(), {});
    return target;
  }

  // Once the page images of the placement are in: frames repeat the
  // placement until its images are kept at the device's pixels.
  static QImage frameAtRest(viewer_test::Harness& harness) {
    // Runs the event loop as well as waiting, so timers and posted work get their turn before the
    // frames are drawn.
    QTest::qWait(900);
    for (int i = 0; i < 3; ++i) frame(*harness.viewer);
    return frame(*harness.viewer);
  }

  int firstPageOverlays = 0;
};

TEST_F(PdfViewerMotionTest, APinchDrawsComposedPagesAndTheFrameAtRestAfterItEqualsAFreshView) {
  viewer_test::Harness pinched;
  ASSERT_TRUE(pinched.openPages(viewer_test::samePages(3), params(), QSize(420, 300)));
  QTransform matrix = pdf_viewer_shot::pageTopMatrix(*pinched.controller, 1, 0.5);
  pinched.controller->setValue(matrix.translate(0.37, 0.61));
  frameAtRest(pinched);

  InteractiveViewer& viewport = pinched.viewport();
  const QPointF focal(210.3, 150.7);
  viewport._onScaleStart(pinched.global(focal), focal);
  std::vector<int> overlaysPerFrame;
  QImage pinching;
  for (const double scale : {1.07, 1.19, 1.31, 1.42}) {
    // The focal point stays put, so the scale alone changes from frame to frame.
    viewport._onScaleUpdate({pinched.global(focal), focal, scale});
    const int before = firstPageOverlays;
    pinching = frame(*pinched.viewer);
    overlaysPerFrame.push_back(firstPageOverlays - before);
  }
  viewport._onScaleEnd(QPointF(), 0);
  EXPECT_EQ(overlaysPerFrame, (std::vector<int>{1, 0, 0, 0})) << "the page is composed once, then drawn scaled";
  ASSERT_TRUE(pinched.interactionEnded());
  const QImage afterPinch = frameAtRest(pinched);
  if (const QString directory = qEnvironmentVariable("VORAZO_SCREENSHOT_DIR"); !directory.isEmpty()) {
    pinching.save(directory + "/viewer_pinching.png");
    afterPinch.save(directory + "/viewer_after_pinch.png");
  }

  viewer_test::Harness fresh;
  ASSERT_TRUE(fresh.openPages(viewer_test::samePages(3), params(), QSize(420, 300)));
  // Taking over the pinched viewer's final matrix leaves the gesture as the one difference between
  // the two pictures.
  fresh.controller->setValue(pinched.controller->value());
  EXPECT_EQ(largestChannelDifference(afterPinch, frameAtRest(fresh)), 0);
}

}  // namespace
