/*
 * Checks how points travel between the window, the viewer, the document, a laid out page with its
 * expansions and the page itself. The fixture opens two pages in a layout with uneven expansions
 * and sets a known view matrix, so the expected points can be worked out by hand. Its hit tests go
 * the whole way from a viewer point to a page point whose y runs up. The tests outside the fixture
 * call the coordinate functions directly, with small layouts or a turned page, and need no view
 * matrix.
 */
#include "folira/widgets/pdf_viewer_coordinates.h"

#include "folira/ex_pdf/ex_empty_page.h"
#include "folira/pdfium/pdf_page.h"
#include "folira/widgets/support/viewer_harness.h"

#include <gtest/gtest.h>

namespace {

using viewer_test::Harness;

// Two 600 x 800 pages with 30-point side expansions; page 2 has a top
// expansion of 20 and lies at (0, 900, 660, 1720).
PdfPageLayout expandedLayout(const std::vector<std::shared_ptr<PdfPage>>& pages, const PdfViewerParams&) {
  return PdfPageLayout({QRectF(0, 0, 660, 800), QRectF(QPointF(0, 900), QPointF(660, 1720))}, QSizeF(660, 1720),
                       {.kuotuBottom = {0, 0}, .kuotuLeft = 30, .kuotuRight = 30, .kuotuTop = {0, 20}});
}

class PdfViewerCoordinatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PdfViewerParams params;
    params.boundaryMargin = QMarginsF(120, 120, 120, 120);
    params.pageLayoutProvider = expandedLayout;
    ASSERT_TRUE(harness.openPages(viewer_test::samePages(2), params));
    // From here on a viewer point is the document point * 2 + (-100, 50). The top of the view lies
    // at document y -25, above page 1, so the boundary margin has to leave room for it.
    harness.controller->setValue(PdfMatrix4Ext::fromZoomAndTranslation(2, QPointF(-100, 50)));
  }

  Harness harness;
};

TEST_F(PdfViewerCoordinatesTest, ViewMatrixMapsBetweenTheWindowAndTheDocument) {
  PdfViewerController& controller = *harness.controller;
  // Had the controller moved the matrix to fit its limits, the points below would all be off, so
  // the test stops here first.
  ASSERT_EQ(PdfMatrix4Ext::zoomedTranslation(controller.value()), QPointF(-100, 50));
  EXPECT_EQ(controller.globalToLocal(harness.global(QPointF(300, 250))), QPointF(300, 250));
  // (300 + 100) / 2 = 200 and (250 - 50) / 2 = 100.
  EXPECT_EQ(controller.globalToDocument(harness.global(QPointF(300, 250))), QPointF(200, 100));
  EXPECT_EQ(controller.documentToGlobal(QPointF(200, 100)), harness.global(QPointF(300, 250)));
  EXPECT_EQ(controller.globalToCurrent(harness.global(QPointF(300, 250)), 1), QPointF(200, 100));
}

TEST_F(PdfViewerCoordinatesTest, ExpansionsSeparateDefaultCurrentAndDocumentPoints) {
  PdfViewerController& controller = *harness.controller;
  // The left and top expansions are added, 10 + 30 and 10 + 20; the document point also adds the
  // page's top of 900.
  EXPECT_EQ(PdfViewerCoordinates::defaultToCurrent(controller.layout(), QPointF(10, 10), 2), QPointF(40, 30));
  EXPECT_EQ(controller.defaultToDocument(QPointF(10, 10), 2), QPointF(40, 930));
  EXPECT_EQ(controller.documentToCurrent(QPointF(40, 930), 2), QPointF(40, 30));
  EXPECT_EQ(controller.currentToDefault(QPointF(40, 30), 2), QPointF(10, 10));
  const auto hit = harness.state()._getPdfPageHitTestResult(QPointF(40, 930) * 2 + QPointF(-100, 50));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->page->pageNumber(), 2);
  // The offset leaves out the expansions and counts y from the bottom of the page: 800 - 10 = 790.
  EXPECT_EQ(hit->offset, QPointF(10, 790));
}

TEST_F(PdfViewerCoordinatesTest, PageEdgesAndPointsBelowThePages) {
  PdfViewerState& state = harness.state();
  const auto local = [](QPointF document) { return document * 2 + QPointF(-100, 50); };
  // The left and top edges belong to the page, the right and bottom ones do not, and y 850 falls
  // in the gap between the pages.
  EXPECT_TRUE(state._getPdfPageHitTestResult(local(QPointF(0, 900))));
  EXPECT_FALSE(state._getPdfPageHitTestResult(local(QPointF(660, 1000))));
  EXPECT_FALSE(state._getPdfPageHitTestResult(local(QPointF(100, 1720))));
  EXPECT_FALSE(state._getPdfPageHitTestResult(local(QPointF(100, 850))));
  // Unlike a hit test, this also finds a page for a point below the last one. The result, 2000 -
  // 900 = 1100, may lie beyond the page's height of 820.
  const auto below = harness.controller->documentToCurrent2(QPointF(40, 2000));
  ASSERT_TRUE(below);
  EXPECT_EQ(below->second, 2);
  EXPECT_EQ(below->first, QPointF(40, 1100));
  const auto onFirst = harness.controller->documentToCurrent2(QPointF(40, 799));
  EXPECT_EQ(onFirst->second, 1);
}

TEST(PdfViewerCoordinatesPureTest, BlankPagesAreNeverHitAndEmptyLayoutsHaveNoPage) {
  const PdfPageLayout::Pages pages{std::make_shared<ExEmptyPage>("blank", 1, 600, 800)};
  const PdfPageLayout layout({QRectF(0, 0, 600, 800)}, QSizeF(600, 800));
  EXPECT_FALSE(PdfViewerCoordinates::hitTest(layout, pages, QPointF(10, 10)));
  EXPECT_FALSE(PdfViewerCoordinates::documentToCurrent2(PdfPageLayout({}, QSizeF(16, 8)), QPointF()));
  // A page rectangle without width gives no scale to convert by, so there is no point to return.
  EXPECT_FALSE(PdfViewerCoordinates::currentToDefault(PdfPageLayout({QRectF(0, 0, 0, 10)}, QSizeF(0, 10)),
                                                      QPointF(1, 1), 1, nullptr));
}

TEST(PdfViewerCoordinatesRotationTest, HitTestOnATurnedPageAnswersThePointOfTheUnturnedPage) {
  Harness harness;
  std::vector<test_pdf::Page> pages{{.width = 600, .height = 800, .extra = "/Rotate 90"}};
  ASSERT_TRUE(harness.open(test_pdf::write(harness.dir.path(), "turned.pdf", test_pdf::Builder(pages).build()),
                           {.pageMargin = 0}));
  const PdfPageLayout& layout = harness.controller->layout();
  ASSERT_EQ(layout.pageRects[0].size(), QSizeF(800, 600));
  const auto hit = PdfViewerCoordinates::hitTest(layout, harness.controller->logicalPages(), QPointF(10, 20));
  ASSERT_TRUE(hit);
  // Turned clockwise, the page shows its bottom left corner at the top left. Going 20 down from
  // there is x 20 on the unturned page, and 10 to the right is y 10.
  EXPECT_NEAR(hit->offset.x(), 20, 1e-9);
  EXPECT_NEAR(hit->offset.y(), 10, 1e-9);
}

}  // namespace
