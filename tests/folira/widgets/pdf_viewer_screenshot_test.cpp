#include "../../../tools/pdf_viewer_shot.h"

#include "../drawpath/channel_difference.h"
#include "folira/widgets/pdf_viewer_page_layer.h"
#include "folira/widgets/support/viewer_harness.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

namespace {

TEST(PdfViewerScreenshotTest, VisiblePagesShowTheirContentOnTheBackground) {
  QTemporaryDir dir;
  PdfViewerParams params;
  params.backgroundColor = QColor(40, 90, 160);
  const std::optional<QImage> shot = pdf_viewer_shot::shoot(
      {.path = viewer_test::writePdf(dir, viewer_test::samePages(3)), .viewSize = QSize(800, 1000), .params = params});
  ASSERT_TRUE(shot);
  const QImage image = shot->convertToFormat(QImage::Format_RGB32);
  const double ratio = image.devicePixelRatio();
  const auto pixel = [&](int x, int y) { return image.pixel(int(x * ratio), int(y * ratio)); };
  // Page 1's top edge at the top of the view, its 616-point column centred:
  // the page starts 92 pixels in and its square lies 20 points inside.
  EXPECT_TRUE(tk::test::near(pixel(145, 45), Qt::black, 40));
  EXPECT_TRUE(tk::test::near(pixel(145, 120), Qt::white, 8));
  EXPECT_TRUE(tk::test::near(pixel(40, 300), params.backgroundColor, 8));
  // Page 2 begins 808 points below page 1.
  EXPECT_TRUE(tk::test::near(pixel(145, 808 + 45), Qt::black, 40));
}

// The page layer painted over a target filled with one colour.
QImage pageLayerOver(PdfViewer& viewer, qreal pixelRatio, QColor beneath) {
  QImage target((QSizeF(viewer.size()) * pixelRatio).toSize(), QImage::Format_RGB32);
  target.setDevicePixelRatio(pixelRatio);
  target.fill(beneath);
  viewer.pageLayer().render(&target, QPoint(), QRegion(), {});
  return target;
}

// The paint leaves out the background under the pages and a page image
// under its sharper partial image: each pixel it leaves out is painted over
// opaquely, so what lay beneath never shows, at the pages' fractional edges
// and at a partial image scrolled aside included.
TEST(PdfViewerScreenshotTest, NoPixelShowsWhatLayBeneathThePaint) {
  viewer_test::Harness harness;
  PdfViewerParams params;
  params.backgroundColor = QColor(40, 90, 160);
  params.pageShadow = PdfBoxShadow{.color = QColor(0, 0, 0, 90), .offset = QPointF(2, 3), .blurRadius = 6};
  ASSERT_TRUE(harness.openPages(viewer_test::samePages(3), params, QSize(420, 300)));
  struct Case {
    const char* name;
    double zoom;
    double scrolledAfterRest;
  };
  const Case cases[] = {
      {"zoom 1", 1, 0},
      {"zoom 4 with its partial image", 4, 0},
      {"zoom 4 scrolled past its partial image", 4, 70.5},
  };
  for (const Case& test : cases) {
    QTransform matrix = pdf_viewer_shot::pageTopMatrix(*harness.controller, 1, test.zoom);
    matrix.translate(0.37, 0.61);
    harness.controller->setValue(matrix);
    QTest::qWait(900);
    harness.controller->setValue(matrix.translate(-test.scrolledAfterRest / test.zoom, -test.scrolledAfterRest / test.zoom));
    for (const qreal pixelRatio : {1.0, 2.0}) {
      const QImage overMagenta = pageLayerOver(*harness.viewer, pixelRatio, Qt::magenta);
      const QImage overGreen = pageLayerOver(*harness.viewer, pixelRatio, Qt::green);
      EXPECT_EQ(largestChannelDifference(overMagenta, overGreen), 0) << test.name << " at DPR " << pixelRatio;
    }
  }
}

}  // namespace
