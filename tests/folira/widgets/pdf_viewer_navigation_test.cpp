/*
 * Checks where the viewer's controller puts the view: kept in range, moved to pages, keys,
 * destinations and rectangles, or set directly as a matrix. The safe range tests build a harness
 * each, mostly with a made-up page layout, and look at the centre of the corrected matrix. The
 * page tests share a fixture with ten equal pages and turn document positions into view positions
 * to see what lies at the edge of the view. Moves are tasks that must be run to their end before
 * the page number is read.
 */
#include "folira/widgets/support/viewer_harness.h"

#include "support/run_task.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using viewer_test::Harness;

// Corrects the matrix first and only then takes its centre, so the result is the document point
// the view would really show in its middle.
QPointF centreOf(PdfViewerController& controller, const QTransform& matrix) {
  return PdfMatrix4Ext::calcPosition(controller.makeMatrixInSafeRange(matrix), controller.viewSize());
}

TEST(PdfViewerSafeRangeTest, ViewStaysInsideTheDocumentAndCentresANarrowOne) {
  Harness harness;
  PdfViewerParams params;
  params.pageLayoutProvider = [](const auto&, const auto&) {
    return PdfPageLayout({QRectF(0, 0, 700, 5000)}, QSizeF(700, 5000));
  };
  ASSERT_TRUE(harness.openPages({QSizeF(600, 800)}, params));
  PdfViewerController& controller = *harness.controller;
  // The view is 800 x 600, wider than the document's 700, so x is fixed at 350 whatever is asked.
  // At zoom 1 the centre's y can lie between 300 and 5000 - 300 = 4700: 100 becomes 300, 4900
  // becomes 4700, and 2000 stays.
  EXPECT_EQ(centreOf(controller, controller.calcMatrixFor(QPointF(100, 100), 1)), QPointF(350, 300));
  EXPECT_EQ(centreOf(controller, controller.calcMatrixFor(QPointF(600, 4900), 1)), QPointF(350, 4700));
  EXPECT_EQ(centreOf(controller, controller.calcMatrixFor(QPointF(0, 2000), 1)), QPointF(350, 2000));
}

TEST(PdfViewerSafeRangeTest, BoundaryMarginLetsTheViewLeaveTheDocumentByThatManyPixels) {
  const auto topCentreAtZoom2 = [](std::optional<QMarginsF> margin) {
    Harness harness;
    PdfViewerParams params;
    params.boundaryMargin = margin;
    params.pageLayoutProvider = [](const auto&, const auto&) {
      return PdfPageLayout({QRectF(0, 0, 2000, 5000)}, QSizeF(2000, 5000));
    };
    EXPECT_TRUE(harness.openPages({QSizeF(600, 800)}, params));
    PdfViewerController& controller = *harness.controller;
    return centreOf(controller, controller.calcMatrixFor(QPointF(0, 0), 2));
  };
  const QPointF without = topCentreAtZoom2(std::nullopt);
  const QPointF with = topCentreAtZoom2(QMarginsF(120, 120, 120, 120));
  // At zoom 2 the view covers 400 x 300 of the document, so its centre comes no nearer to the
  // corner than (200, 150). The margin counts in view pixels: 120 of them are 60 document units
  // here, which gives (140, 90).
  EXPECT_EQ(without, QPointF(200, 150));
  EXPECT_EQ(with, QPointF(140, 90));
}

TEST(PdfViewerSafeRangeTest, EmptyLayoutKeepsTheSettingsMinimumZoomAndFiniteMatrices) {
  Harness harness;
  PdfViewerParams params;
  params.pageMargin = 0;
  params.pageLayoutProvider = [](const auto&, const auto&) { return PdfPageLayout({}, QSizeF(0, 0)); };
  ASSERT_TRUE(harness.openPages({QSizeF(600, 800)}, params));
  PdfViewerController& controller = *harness.controller;
  ASSERT_TRUE(harness.nextFrame());
  EXPECT_DOUBLE_EQ(controller.minScale(), 0.1);
  EXPECT_EQ(controller.pageCount(), 0);
  EXPECT_FALSE(controller.pageNumber());
  // A scale of zero, NaN or infinity would spoil every position computed from it, so whatever is
  // set, the stored matrix must have a finite, positive scale and finite offsets.
  for (const QTransform& wanted : {controller.calcMatrixFor(QPointF(50, 50), 3), QTransform(0, 0, 0, 0, 1, 1),
                                   QTransform(NAN, 0, 0, NAN, NAN, NAN), QTransform(INFINITY, 0, 0, INFINITY, 0, 0)}) {
    controller.setValue(wanted);
    const QTransform& stored = controller.value();
    EXPECT_TRUE(std::isfinite(stored.m11()) && stored.m11() > 0 && std::isfinite(stored.dx()) && std::isfinite(stored.dy()));
  }
  // With no page to go to, the move must still come to an end instead of leaving the test waiting.
  tk::test::run(controller.goToPage(3));
  tk::test::run(controller.zoomDown());
  EXPECT_TRUE(std::isfinite(controller.currentZoom()));
}

class PdfViewerPagesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(harness.openPages(viewer_test::samePages(10))); }

  // The view y of a document y.
  double viewY(double documentY) {
    const QTransform& matrix = harness.controller->value();
    return documentY * PdfMatrix4Ext::zoom(matrix) + matrix.dy();
  }
  // Page numbers start at 1 and the rects at 0. The number is not checked, so pass only pages that
  // exist.
  const QRectF& pageRect(int pageNumber) { return harness.controller->layout().pageRects[pageNumber - 1]; }

  Harness harness;
};

TEST_F(PdfViewerPagesTest, ReadyCallbackComesAfterTheMoveToPageOne) {
  EXPECT_EQ(harness.readyCalls, 1);
  EXPECT_TRUE(harness.controller->isReady());
  EXPECT_EQ(harness.controller->pageNumber(), 1);
  EXPECT_DOUBLE_EQ(viewY(pageRect(1).top() - 8), 0);
}

TEST_F(PdfViewerPagesTest, GoToPageClampsAndShowsTheLastPageByItsBottom) {
  PdfViewerController& controller = *harness.controller;
  struct Case {
    int asked;
    int shown;
    bool byBottom;
  };
  // Numbers out of range go to the nearest page: 99 to 10, 0 to 1. The last page is placed by its
  // bottom, with 8 units of space below it ending at the view's height of 600; the others have
  // their 8 units above the page at the view's top.
  for (const Case& c : {Case{99, 10, true}, Case{0, 1, false}, Case{10, 10, true}, Case{4, 4, false}}) {
    tk::test::run(controller.goToPage(c.asked, std::nullopt, 0));
    EXPECT_EQ(controller.pageNumber(), c.shown) << c.asked;
    if (c.byBottom)
      EXPECT_NEAR(viewY(pageRect(c.shown).bottom() + 8), 600, 1e-9) << c.asked;
    else
      EXPECT_NEAR(viewY(pageRect(c.shown).top() - 8), 0, 1e-9) << c.asked;
  }
}

TEST_F(PdfViewerPagesTest, AnimatedMoveEndsAtItsTargetAndANewerMoveEndsTheEarlierQuietly) {
  PdfViewerController& controller = *harness.controller;
  auto first = controller.goToPage(5);
  auto second = controller.goToPage(7);
  // The overtaken move has to finish too, without an error, or this wait would not return.
  tk::test::run(std::move(first));
  tk::test::run(std::move(second));
  EXPECT_EQ(controller.pageNumber(), 7);
  EXPECT_NEAR(viewY(pageRect(7).top() - 8), 0, 1e-9);
}

TEST_F(PdfViewerPagesTest, PageDownFollowsTheTargetPageWhileMoreThanAFifthOfItShows) {
  PdfViewerController& controller = *harness.controller;
  tk::test::run(controller.goToPage(5, std::nullopt, 0));
  QTransform up = controller.value();
  // Moves the content down, so page 4 comes into view above page 5. At zoom 1, page 5 then starts
  // 408 below the view's top and 192 of it still shows. Counted from page 4, Page Down would lead
  // to 5 instead of 6.
  up.translate(0, 400);
  controller.setValue(up);
  ASSERT_TRUE(harness.nextFrame());
  EXPECT_EQ(controller.pageNumber(), 5);
  QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  QCoreApplication::sendEvent(harness.viewer.get(), &pageDown);
  // The page becomes current when the move to it ends.
  EXPECT_TRUE(tk::test::eventually([&] { return controller.pageNumber() == 6; }, "page 6 to become current"))
      << controller.pageNumber().value_or(0);
}

TEST_F(PdfViewerPagesTest, ListenersLearnThePageAViewSetAtOnceLandsOn) {
  PdfViewerController& controller = *harness.controller;
  std::optional<int> heard;
  const PdfViewerControllerListener listener =
      std::make_shared<const std::function<void()>>([&] { heard = controller.pageNumber(); });
  controller.addListener(listener);
  // As a stored view is put back when a document reopens: one matrix, no move.
  QTransform third = controller.value();
  // Puts page 3 exactly where page 1 was, with the same space above it.
  third.translate(0, -(pageRect(3).top() - pageRect(1).top()));
  controller.setValue(third);
  ASSERT_TRUE(harness.nextFrame());
  EXPECT_EQ(controller.pageNumber(), 3);
  // The listener reads the page number while it is being called, so a call must come after the
  // number has changed to 3.
  EXPECT_EQ(heard, 3) << "the last word the listeners had";
  // The listener refers to a local variable while the controller lives on in the fixture, so it
  // must be removed before the test body ends.
  controller.removeListener(listener);
}

TEST_F(PdfViewerPagesTest, DestinationsThatCannotBeResolvedDoNotMove) {
  PdfViewerController& controller = *harness.controller;
  const QTransform before = controller.value();
  // Three ways to fail: a fitR rectangle with three of its four numbers, page 11 of 10, and no
  // destination at all.
  EXPECT_FALSE(tk::test::run(controller.goToDest(PdfDest{2, PdfDestCommand::fitR, {1.0, 2.0, 3.0}})));
  EXPECT_FALSE(tk::test::run(controller.goToDest(PdfDest{11, PdfDestCommand::fit, {}})));
  EXPECT_FALSE(tk::test::run(controller.goToDest(std::nullopt)));
  EXPECT_EQ(controller.value(), before);
  // Starting at zoom 2 tells the two xyz cases apart: without a third value the zoom becomes 1,
  // with 0.0 it stays at 2.
  controller.setValue(controller.calcMatrixFor(controller.centerPosition(), 2));
  EXPECT_TRUE(tk::test::run(controller.goToDest(PdfDest{3, PdfDestCommand::xyz, {10.0, 700.0}})));
  EXPECT_DOUBLE_EQ(controller.currentZoom(), 1);
  EXPECT_EQ(controller.pageNumber(), 3);
  controller.setValue(controller.calcMatrixFor(controller.centerPosition(), 2));
  EXPECT_TRUE(tk::test::run(controller.goToDest(PdfDest{3, PdfDestCommand::xyz, {10.0, 700.0, 0.0}})));
  EXPECT_DOUBLE_EQ(controller.currentZoom(), 2);
}

TEST_F(PdfViewerPagesTest, EnsureVisibleScrollsOnlyWhenNeededAndFitsWhatIsTooHigh) {
  PdfViewerController& controller = *harness.controller;
  const QTransform before = controller.value();
  // The area left after a margin of 200, made 1 smaller on each side so that rounding cannot push
  // the rectangle over the edge and cause a move.
  const QRectF inside = PdfMatrix4Ext::calcVisibleRect(before, controller.viewSize(), 200).adjusted(1, 1, -1, -1);
  tk::test::run(controller.ensureVisible(inside));
  EXPECT_EQ(controller.value(), before);
  // Adding 2 gives back what the adjustment took off, so this rectangle is as high as the area
  // itself, and lies 1000 further down, out of view.
  const QRectF asHigh(inside.left(), inside.top() + 1000, inside.width(), inside.height() + 2);
  tk::test::run(controller.ensureVisible(asHigh));
  const QRectF fitted = PdfMatrix4Ext::calcVisibleRect(controller.value(), controller.viewSize(), 200);
  EXPECT_NEAR(fitted.center().y(), asHigh.center().y(), 1e-6);
}

}  // namespace
