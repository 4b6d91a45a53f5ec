/*
 * Checks the geometry that places review pages in one document and finds the answer's anchor
 * inside it. build turns the preview and the fake pages into a layout, and the anchor tests pass
 * the resulting pages and layout on to resolveAnchorRectInDocument, which must get both from the
 * same build. The marker tests need no layout and check how word boxes merge and how a selected
 * marker is enlarged.
 */
#include "pages/review/review_document_preview_helper.h"

#include "../../../folira/pdfium/support/fake_pdf_page.h"
#include "folira/pdfium/pdf_page.h"
#include "pages/study/pdf_view_page_layout.h"

#include <gtest/gtest.h>

namespace {

class ReviewDocumentPreviewHelperTest : public ::testing::Test {
 protected:
  // Reads preview and pages at the moment of the call, so a test changes them first. The 8 is the
  // margin around the pages.
  ReviewPdfLayoutResult build() { return ReviewDocumentPreviewHelper::buildLayout(preview, pages, 8, nullptr, "/set"); }

  ReviewDocumentPreview preview;
  std::vector<std::shared_ptr<PdfPage>> pages{FakePdfPage::numbered(1), FakePdfPage::numbered(2)};
};

TEST_F(ReviewDocumentPreviewHelperTest, TwoPagesStackBelowTheTopSpaceWithTheirMargins) {
  const auto result = build();
  ASSERT_EQ(result.layout.pageRects.size(), 2u);
  // A numbered page is 600 by 800 unless a size is given. The first starts at y 58 and ends at
  // 858; the second follows after the margin of 8, at 866. The document is 600 + 2 * 8 = 616 wide
  // and ends 108 below the last page.
  EXPECT_EQ(result.layout.pageRects[0], QRectF(QPointF(8, 58), QPointF(608, 858)));
  EXPECT_EQ(result.layout.pageRects[1], QRectF(QPointF(8, 866), QPointF(608, 1666)));
  EXPECT_EQ(result.layout.documentSize, QSizeF(616, 1774));
  EXPECT_EQ(result.pages.size(), 2u);
}

TEST_F(ReviewDocumentPreviewHelperTest, TheDocumentIsAsWideAsItsWidestPage) {
  pages = {FakePdfPage::numbered(1, 300, 400), FakePdfPage::numbered(2, 900, 400)};
  EXPECT_EQ(build().layout.documentSize.width(), 916);
}

TEST_F(ReviewDocumentPreviewHelperTest, APageMarginReplacesBothDocumentMarginsAndMovesItsAnchors) {
  preview.kuotuTop = 20;
  preview.kuotuBottom = 10;
  preview.kuotuLeft = 30;
  // Page 1 keeps the document margins and is 800 + 20 + 10 = 830 high. Page 2 has an entry of its
  // own, so 40 and 0 replace the 20 and 10 and give 840. The left margin of 30 still widens it to
  // 630.
  preview.pageMargins = {{"pdf:2", {40, 0}}};
  preview.anchor.type = ReviewDocumentAnchorType::rectangleExtract;
  preview.anchor.rectExtractData = {{{{2, {10, 20}, 100, 50}}, 2}};
  const auto result = build();
  EXPECT_EQ(result.layout.pageRects[0].height(), 830);
  EXPECT_EQ(result.layout.pageRects[1].height(), 840);
  EXPECT_EQ(result.layout.pageRects[1].left(), 8);
  EXPECT_EQ(result.layout.pageRects[1].width(), 630);
  const auto anchor = ReviewDocumentPreviewHelper::resolveAnchorRectInDocument(result.pages, result.layout, preview);
  ASSERT_TRUE(anchor);
  const QPointF pageTwo = result.layout.pageRects[1].topLeft();
  // A piece is stored relative to the bare page, so the left margin of 30 and the page's own top
  // margin of 40 are added to its 10 and 20. Its size is unchanged.
  EXPECT_EQ(anchor->topLeft(), pageTwo + QPointF(30 + 10, 40 + 20));
  EXPECT_EQ(anchor->size(), QSizeF(100, 50));
}

TEST_F(ReviewDocumentPreviewHelperTest, ARectangleAnchorSpansFromItsFirstToItsLastPiece) {
  pages.push_back(FakePdfPage::numbered(3));
  preview.anchor.type = ReviewDocumentAnchorType::rectangleExtract;
  preview.anchor.rectExtractData = {{{{2, {10, 20}, 50, 50}}, 2}, {{{3, {5, 5}, 100, 50}}, 3}};
  const auto result = build();
  const auto anchor = ReviewDocumentPreviewHelper::resolveAnchorRectInDocument(result.pages, result.layout, preview);
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->topLeft(), result.layout.pageRects[1].topLeft() + QPointF(10, 20));
  // The far corner of the last piece is 5 + 100 across and 5 + 50 down from the top left of page
  // 3.
  EXPECT_EQ(anchor->bottomRight(), result.layout.pageRects[2].topLeft() + QPointF(105, 55));

  // No page 7 exists in the layout, so the anchor resolves to nothing rather than to a rectangle
  // in the wrong place.
  preview.anchor.rectExtractData = {{{{7, {10, 20}, 50, 50}}, 7}};
  EXPECT_FALSE(ReviewDocumentPreviewHelper::resolveAnchorRectInDocument(result.pages, result.layout, preview));
}

TEST_F(ReviewDocumentPreviewHelperTest, ABlankPageInThePageOrderKeepsItsNumberWhilePdfPagesTakeTheirPositions) {
  ExPage blank{.id = "b", .studySetId = "s", .filePathName = "doc.pdf", .pageNumber = 7, .type = ExPageType::empty,
               .picturePath = std::nullopt, .width = 300, .height = 400};
  preview.scene.exPages = {blank};
  preview.pageOrder = QStringList{"pdf:2", "ex:b", "pdf:1"};
  const auto result = build();
  ASSERT_EQ(result.pages.size(), 3u);
  // PDF pages are renumbered by where they stand, first and third, while the stable key still says
  // which source page it is. The blank page keeps its stored 7 even in second place.
  EXPECT_EQ(storedPageNumberOf(*result.pages[0]), 1);
  EXPECT_EQ(result.pages[0]->stablePageKey(), QString("pdf:2"));
  EXPECT_EQ(storedPageNumberOf(*result.pages[1]), 7);
  EXPECT_EQ(storedPageNumberOf(*result.pages[2]), 3);
}

TEST_F(ReviewDocumentPreviewHelperTest, ATextAnchorHoldsTheFirstAndTheLastCharacter) {
  TextExtractData first;
  first.pageNumber = 1;
  first.firstCharRect = {10, 10, 5, 10};
  first.lastChartRect = {50, 10, 5, 10};
  TextExtractData last = first;
  last.pageNumber = 2;
  last.lastChartRect = {80, 30, 5, 10};
  preview.anchor.textExtractData = {first, last};
  const auto result = build();
  const auto anchor = ReviewDocumentPreviewHelper::resolveAnchorRectInDocument(result.pages, result.layout, preview);
  ASSERT_TRUE(anchor);
  // Page 1 begins at (8, 58), so the first character's (10, 10) becomes (18, 68). The other corner
  // is the end of the last character on page 2, 80 + 5 across and 30 + 10 down from (8, 866).
  EXPECT_EQ(anchor->topLeft(), QPointF(18, 68));
  EXPECT_EQ(anchor->bottomRight(), QPointF(8 + 85, 866 + 40));
}

TEST(ReviewTextMarkerTest, WordBoxesMergeByLineAndGap) {
  TextExtractData piece;
  piece.pageNumber = 1;
  piece.bounds = {{10, 100, 20, 10}, {35, 100, 20, 10}, {60, 101, 20, 10},  // one line, small gaps
                  {200, 100, 20, 10},                                       // far right
                  {10, 106, 20, 10},                                        // overlaps less than half
                  {10, 100, 0, 10}};                                        // empty
  TextExtractData otherPage = piece;
  otherPage.pageNumber = 2;
  const auto markers = ReviewDocumentPreviewHelper::resolveTextMarkerRects({piece, otherPage}, 1);
  ASSERT_EQ(markers.size(), 3u);
  // The three boxes have gaps of 5 and differ by 1 in height position, so they join into 10 to 80
  // by 100 to 111. The box at 200 lies 120 away and stays apart, the empty box is dropped, and the
  // copy on page 2 adds nothing to the markers of page 1.
  EXPECT_EQ(markers[0], QRectF(QPointF(10, 100), QPointF(80, 111)));
  EXPECT_EQ(markers[1], QRectF(200, 100, 20, 10));
  EXPECT_EQ(markers[2], QRectF(10, 106, 20, 10));
}

TEST(ReviewTextMarkerTest, SelectedMarkerFrames) {
  const QRectF rect(10, 10, 20, 10);
  // With true the frame grows by 2 at the left and right and keeps its height; with false it grows
  // by 2 on all four sides, from 20 by 10 to 24 by 14.
  EXPECT_EQ(ReviewDocumentPreviewHelper::resolveSelectedMarkerRect(rect, true), QRectF(8, 10, 24, 10));
  EXPECT_EQ(ReviewDocumentPreviewHelper::resolveSelectedMarkerRect(rect, false), QRectF(8, 8, 24, 14));
}

}  // namespace
