/*
 * Checks the arithmetic that stacks pages in a column and the insets that part a page's content
 * from its full rectangle. Page numbers start at 1, whereas pageRects is indexed from 0.
 */
#include "folira/widgets/pdf_page_layout.h"

#include "folira/pdfium/page_info.h"

#include <gtest/gtest.h>

namespace {

// A page that has nothing but a size, which is what the layout works from here.
class SizedPage : public PageInfo {
 public:
  SizedPage(double width, double height) : _width(width), _height(height) {}
  double width() const override { return _width; }
  double height() const override { return _height; }
  PdfPageRotation rotation() const override { return {}; }
  QString stablePageKey() const override { return {}; }

 private:
  double _width;
  double _height;
};

TEST(PdfPageLayoutTest, DefaultLayoutCentresPagesInOneColumn) {
  const PdfPageLayout::Pages pages{std::make_shared<SizedPage>(600, 800),
                                   std::make_shared<SizedPage>(400, 300)};
  // The widest page sets the width, 600 + 2 * 8 = 616, and the narrower one starts at (616 - 400)
  // / 2 = 108. Its top is 8 + 800 + 8 = 816, and the height ends at 1116 + 8.
  const auto layout = PdfPageLayout::layoutPages(pages, 8);
  ASSERT_EQ(layout.pageRects.size(), 2u);
  EXPECT_EQ(layout.pageRects[0], QRectF(QPointF(8, 8), QPointF(608, 808)));
  EXPECT_EQ(layout.pageRects[1], QRectF(QPointF(108, 816), QPointF(508, 1116)));
  EXPECT_EQ(layout.documentSize, QSizeF(616, 1124));
  EXPECT_EQ(layout.topForPage(2), 0);
}

TEST(PdfPageLayoutTest, NoPagesLeaveOnlyTheMargins) {
  const auto layout = PdfPageLayout::layoutPages({}, 8);
  EXPECT_TRUE(layout.pageRects.empty());
  // Both side margins remain, but only the top one, since a bottom margin comes with each page.
  EXPECT_EQ(layout.documentSize, QSizeF(16, 8));
}

TEST(PdfPageLayoutTest, ExpansionsOutsideThePageListAreRefused) {
  const PdfPageLayout layout({QRectF(0, 0, 100, 140)}, QSizeF(100, 140),
                             {.kuotuBottom = {20}, .kuotuLeft = 10, .kuotuRight = 5, .kuotuTop = {7}});
  // The insets leave 100 - 10 - 5 = 85 by 140 - 7 - 20 = 113.
  EXPECT_EQ(layout.contentRect(1), QRectF(10, 7, 85, 113));
  EXPECT_THROW(layout.topForPage(0), std::out_of_range);
  EXPECT_THROW(layout.bottomForPage(2), std::out_of_range);
}

}  // namespace
