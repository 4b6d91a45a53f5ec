#include "../../../tools/pdf_viewer_shot.h"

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

}  // namespace
