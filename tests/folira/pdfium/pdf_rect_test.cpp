/*
 * Checks the small value types that place things on a page: rectangles, text ranges and
 * destinations, with their equality, hashes and text forms. Most of the numbers concern conversion
 * between page coordinates, where y grows upwards, and layout coordinates, where y grows
 * downwards. Fake pages supply size, rotation and visible origin, so each expected value can be
 * worked out by hand.
 */
#include "folira/pdfium/offset_ext.h"
#include "folira/pdfium/pdf_dest.h"
#include "folira/pdfium/pdf_rect.h"
#include "folira/pdfium/pdf_rects_ext.h"
#include "folira/pdfium/pdf_text_range.h"
#include "folira/pdfium/rect_extensions.h"
#include "folira/ex_pdf/ex_empty_page.h"

#include "folira/pdfium/support/fake_pdf_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

// NaN equals nothing, itself included, and each ordering comparison with it is false; the
// emptiness, equality and bounding tests rely on that.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PdfRect, IsNotEmptyOnlyForProperRectangles) {
  struct Row {
    PdfRect rect;
    bool notEmpty;
  };
  // The false rows are, in order: no width, no height, top below bottom, and an unknown left edge.
  for (const Row& row : {Row{{0, 10, 5, 0}, true}, Row{{5, 10, 5, 0}, false},
                         Row{{0, 10, 5, 10}, false}, Row{{0, 0, 5, 10}, false},
                         Row{{kNaN, 10, 5, 0}, false}})
    EXPECT_EQ(row.rect.isNotEmpty(), row.notEmpty) << row.rect.toString().toStdString();
}

TEST(PdfRect, EqualityHashTextAndJson) {
  const PdfRect rect{1, 4, 3, 2};
  EXPECT_EQ(rect, (PdfRect{1, 4, 3, 2}));
  EXPECT_NE((PdfRect{kNaN, 4, 3, 2}), (PdfRect{kNaN, 4, 3, 2}));
  EXPECT_EQ(rect.hashCode(), (PdfRect{1, 4, 3, 2}).hashCode());
  EXPECT_EQ(rect.toString(), "PdfRect(left: 1.0, top: 4.0, right: 3.0, bottom: 2.0)");
  // The keys come in the order left, top, right, bottom, not alphabetically, and whole numbers
  // keep their ".0".
  EXPECT_EQ(rect.toJson().dump(), R"({"left":1.0,"top":4.0,"right":3.0,"bottom":2.0})");
}

TEST(PdfRect, ToRectTurnsTheAxisAndScales) {
  const FakePdfPage page(600, 800);
  const PdfRect rect{100, 700, 200, 650};
  // On a page 800 high, top 700 becomes 800 - 700 = 100 and bottom 650 becomes 150.
  EXPECT_EQ(rect.toRect(page), QRectF(QPointF(100, 100), QPointF(200, 150)));
  EXPECT_EQ(rect.toRect(page, QSizeF(300, 400)), QRectF(QPointF(50, 50), QPointF(100, 75)));
  // The expansions widen the page to 700 points, drawn 700 wide: scale 1.
  EXPECT_EQ(rect.toRect(page, QSizeF(700, 800), 50, 50), QRectF(QPointF(150, 100), QPointF(250, 150)));
  // The visible area starts at (20, 30), which is taken off first: 120 - 20 = 100 across and 800 -
  // (730 - 30) = 100 down.
  const FakePdfPage shifted(600, 800, PdfPageRotation::none, 20, 30);
  EXPECT_EQ((PdfRect{120, 730, 220, 680}).toRect(shifted), QRectF(QPointF(100, 100), QPointF(200, 150)));
  // Scaling by 300 / 600 = 0.5 gives (50, 50) to (100, 75); the page's place at (10, 20) is added
  // after that.
  EXPECT_EQ(rect.toRectInPageRect(page, QRectF(10, 20, 300, 400)),
            QRectF(QPointF(60, 70), QPointF(110, 95)));
}

TEST(PdfRect, RotateFollowsTheTableAndUsesTheUnrotatedSize) {
  // Displayed 800 x 600 because the page itself is turned by 90 degrees:
  // unrotated it is 600 wide and 800 high.
  const FakePdfPage page(800, 600, PdfPageRotation::clockwise90);
  const PdfRect rect{10, 40, 30, 20};
  EXPECT_EQ(rect.rotate(0, page), rect);
  // Quarter turns wrap round, so four equal none.
  EXPECT_EQ(rect.rotate(4, page), rect);
  // One turn on the 600-wide page: left and right are the old bottom 20 and top 40, top is 600 -
  // 10 = 590 and bottom is 600 - 30 = 570. Using the displayed width of 800 would put the box 200
  // points off.
  EXPECT_EQ(rect.rotate(1, page), (PdfRect{20, 590, 40, 570}));
  EXPECT_EQ(rect.rotate(2, page), (PdfRect{570, 780, 590, 760}));
  EXPECT_EQ(rect.rotate(3, page), (PdfRect{760, 30, 780, 10}));
}

TEST(PdfRect, ExtensionPagesHaveNoRotation) {
  const ExEmptyPage blank(QStringLiteral("e1"), 1, 595, 842);
  EXPECT_THROW((PdfRect{0, 10, 10, 0}).toRect(blank), std::logic_error);
  EXPECT_THROW((PdfRect{0, 10, 10, 0}).rotate(1, blank), std::logic_error);
}

TEST(PdfRectsExt, BoundingRectCoversAllAndSkipsNaN) {
  EXPECT_EQ(PdfRectsExt::boundingRect({{1, 5, 3, 2}, {0, 4, 6, 1}}), (PdfRect{0, 5, 6, 1}));
  EXPECT_EQ(PdfRectsExt::boundingRect({{1, 5, 3, 2}}), (PdfRect{1, 5, 3, 2}));
  // NaN is skipped edge by edge, not rectangle by rectangle: the first still gives top 5 and the
  // second left 1.
  EXPECT_EQ(PdfRectsExt::boundingRect({{kNaN, 5, 3, 2}, {1, kNaN, 4, 1}}), (PdfRect{1, 5, 4, 1}));
  try {
    PdfRectsExt::boundingRect({});
    FAIL();
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "No rects");
  }
}

TEST(LayoutConversions, DefaultAndCurrentLayout) {
  const FakePdfPage page(600, 800);
  // The expansions make the page 600 + 50 + 50 = 700 wide, drawn 350 wide, so the scale is 0.5.
  // Left becomes (10 + 50) * 0.5 = 30 and top (20 + 10) * 0.5 = 15.
  EXPECT_EQ(RectExtensions::defaultToCurrentLayout(QRectF(QPointF(10, 20), QPointF(30, 40)), 50, 50,
                                                   {.page = &page, .scaledPageSize = QSizeF(350, 400),
                                                    .topExpand = 10}),
            QRectF(QPointF(30, 15), QPointF(40, 25)));
  EXPECT_EQ(RectExtensions::defaultToCurrentLayout(QRectF(1, 2, 3, 4), 5, 0), QRectF(6, 2, 3, 4));
  // A scaled size means nothing without the page it scales, so giving it alone is refused.
  EXPECT_THROW(RectExtensions::defaultToCurrentLayout(QRectF(1, 2, 3, 4), 0, 0,
                                                      {.scaledPageSize = QSizeF(10, 10)}),
               std::invalid_argument);
  const QRectF layout(0, 0, 350, 400);
  EXPECT_EQ(OffsetExt::defaultLayoutToCurrent(QPointF(10, 20), 50, 50, 8, layout), QPointF(60, 28));
  EXPECT_EQ(OffsetExt::currentLayoutToDefault(QPointF(60, 28), 50, 50, 8, layout), QPointF(10, 20));
  // With a page the scale is undone before the shift: 35 / 0.5 - 50 = 20 and 40 / 0.5 = 80.
  EXPECT_EQ(OffsetExt::currentLayoutToDefault(QPointF(35, 40), 50, 50, 0, layout, &page),
            QPointF(20, 80));
  // A layout without width has no inverse, so the result is empty.
  EXPECT_FALSE(OffsetExt::currentLayoutToDefault(QPointF(1, 1), 0, 0, 0, QRectF(0, 0, 0, 10)));
}

TEST(PdfTextRange, EqualityHashAndText) {
  EXPECT_EQ((PdfTextRange{3, 7}), (PdfTextRange{3, 7}));
  EXPECT_EQ((PdfTextRange{3, 7}).hashCode(), 4u);
  EXPECT_EQ((PdfTextRange{3, 7}).copyWith(9), (PdfTextRange{3, 9}));
  EXPECT_EQ((PdfTextRange{3, 7}).toString(), "[3 7]");
}

TEST(PdfDest, TextForm) {
  const PdfDest dest{3, PdfDestCommand::xyz, {72.0, 700.0, std::nullopt}};
  EXPECT_EQ(dest.toString(), "PdfDest{pageNumber: 3, command: PdfDestCommand.xyz, params: [72.0, 700.0, null]}");
  EXPECT_EQ(toString(PdfPageRotation::clockwise270), "PdfPageRotation.clockwise270");
  EXPECT_THROW(pdfDestCommandFromIndex(9), std::out_of_range);
  // Unlike `rotate`, which accepts four turns, the index is not wrapped.
  EXPECT_THROW(pdfPageRotationFromIndex(4), std::out_of_range);
}

}  // namespace
