/*
 * Checks the arithmetic behind the two page expansion dialogs, then drives the dialogs themselves
 * with synthetic mouse events. The geometry tests call free functions with plain numbers. The
 * dialog tests pass in a loader coroutine that supplies a drawn page or throws, wait for its
 * outcome, drag a handle and compare the value with the pixel distance divided by the preview
 * scale. A finished dialog hands over an answer, and the last test feeds such answers to the flow
 * to see which margins a document ends up with.
 */
#include "pages/study/page_expansion_dialog.h"
#include "pages/study/page_expansion_dialog_flow.h"
#include "pages/study/page_expansion_dialog_geometry.h"
#include "pages/study/page_expansion_dialog_preview.h"
#include "pages/study/vertical_margin_dialog.h"
#include "pages/study/vertical_margin_dialog_canvas.h"
#include "support/eventually.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

namespace geometry = page_expansion_geometry;

TEST(PageExpansionGeometryTest, PreviewScaleHitAreasAndDraggedValues) {
  EXPECT_NEAR(geometry::expansionPreviewScale(QSizeF(1000, 746), QSizeF(595, 842), false), 626.0 / 842, 1e-9);
  EXPECT_NEAR(geometry::maxPreviewPdfWidth(928, 595, 842, false), 0.7 * 928, 1e-9) << "a landscape page leaves room";
  EXPECT_DOUBLE_EQ(geometry::maxPreviewPdfWidth(928, 842, 595, true), 464);
  // The band is 100 wide and centred on the line: 250 - 50 gives 200. It is then kept inside the
  // widget, so 495 gives 500 - 100 = 400 rather than 445, and a widget of 60, narrower than the
  // band, starts at 0.
  EXPECT_DOUBLE_EQ(geometry::calculateDragHandleHitLeft(500, 250), 200);
  EXPECT_DOUBLE_EQ(geometry::calculateDragHandleHitLeft(500, -40), 0);
  EXPECT_DOUBLE_EQ(geometry::calculateDragHandleHitLeft(500, 495), 400);
  EXPECT_DOUBLE_EQ(geometry::calculateDragHandleHitLeft(60, 30), 0);
  struct Drag {
    int start;
    double delta;
    double scale;
    bool grows;
    int value;
  };
  // The value moves by delta / scale, with the sign turned when a positive delta shrinks it: 10 +
  // 50 / 2 = 35, 10 - 30 / 2 = -5 held at 0, 10 + 30 / 2 = 25. The last case reaches 2e9 and is
  // held at the maximum.
  for (const Drag& drag : {Drag{10, -50, 2, false, 35}, Drag{10, 30, 2, false, 0}, Drag{10, 30, 2, true, 25},
                           Drag{0, 1e9, 0.5, true, geometry::maxExpansion}}) {
    EXPECT_EQ(geometry::draggedExpansion(drag.start, drag.delta, drag.scale, drag.grows), drag.value)
        << drag.start << " " << drag.delta;
  }
  EXPECT_EQ(geometry::clampedExpansion(-5), 0);
  // A 64-bit value has to be clamped before it is narrowed: the low 32 bits of 2^40 are all zero,
  // so narrowing first would give 0 instead of the maximum.
  EXPECT_EQ(geometry::clampedExpansion(qint64(1) << 40), geometry::maxExpansion);
  EXPECT_DOUBLE_EQ(geometry::previewRenderScale(2000), 1);
  EXPECT_DOUBLE_EQ(geometry::previewRenderScale(100), 3);
  // The margins count as page height: 842 + 79 + 79 = 1000, and a scale of 0.36 makes that 360 of
  // the 600 available.
  EXPECT_NEAR(geometry::verticalPreviewScale(QSizeF(800, 600), QSizeF(595, 842), 79, 79), 0.36, 1e-9);
  EXPECT_DOUBLE_EQ(geometry::handleBandTop(600, 10), 0);
  EXPECT_DOUBLE_EQ(geometry::handleBandTop(600, 590), 516);
}

PageExpansionDialogFrame::Loader pageLoader(QString key = "pdf:1") {
  // The key is captured by value, as the loader runs after pageLoader has returned and its
  // parameter is gone.
  return [key]() -> QCoro::Task<PageExpansionPreviewPage> {
    QImage image(595, 842, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(QFont("DejaVu Sans", 28));
    painter.drawText(QRectF(0, 0, 595, 200), Qt::AlignCenter, "Chapter 1");
    for (int line = 0; line < 30; ++line) painter.fillRect(QRectF(60, 240 + line * 18, 470 - line % 4 * 40, 6), QColor(0x55, 0x55, 0x55));
    // Painting has to end before the image is copied into the result.
    painter.end();
    co_return PageExpansionPreviewPage{.pageNumber = 1, .pageKey = key, .size = QSizeF(595, 842), .image = image};
  };
}

void send(QWidget& widget, QEvent::Type type, QPointF at) {
  QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers at once and does not take ownership, so the event can live on the stack and
  // callers can check the widget right after.
  QApplication::sendEvent(&widget, &event);
}

void drag(QWidget& widget, QPointF from, QPointF by) {
  send(widget, QEvent::MouseButtonPress, from);
  // Both moves are measured from the press point. A handler that added up these distances would
  // end at one and a half times the drag.
  send(widget, QEvent::MouseMove, from + by / 2);
  send(widget, QEvent::MouseMove, from + by);
  send(widget, QEvent::MouseButtonRelease, from + by);
}

template <typename Dialog>
void showLoaded(Dialog& dialog) {
  dialog.resize(1000, 800);
  dialog.show();
  ASSERT_TRUE(tk::test::eventually([&] { return dialog.isLoaded(); }, "the dialog's pages"));
  QCoreApplication::processEvents();
}

TEST(PageExpansionDialogTest, DraggingTheLeftLineAwayGrowsTheLeftExpansionByTheDistanceOverTheScale) {
  PageExpansionDialog dialog(nullptr, nullptr, -5, 20, pageLoader());
  EXPECT_EQ(dialog.leftExpand(), 0) << "a negative stored expansion opens at 0";
  showLoaded(dialog);
  PageExpansionDialogPreview& preview = *dialog.preview();
  const double scale = preview.scale();
  drag(preview, preview.handleRect(true).center(), QPointF(-50, 3));
  EXPECT_EQ(dialog.leftExpand(), std::lround(50 / scale));
  drag(preview, preview.handleRect(false).center(), QPointF(-1000, 0));
  EXPECT_EQ(dialog.rightExpand(), 0) << "dragged into the page";
  EXPECT_EQ(preview.valueText(), QStringLiteral("第 1 页  左扩展 %1  右扩展 0").arg(dialog.leftExpand()));
  ASSERT_TRUE(dialog.doneButton().isEnabled());
  dialog.doneButton().click();
  ASSERT_TRUE(dialog.answer());
  EXPECT_EQ(dialog.answer()->kuotuLeft, dialog.leftExpand());
}

TEST(VerticalMarginDialogTest, APageThatCannotBeRenderedShowsWhyAndCannotBeDone) {
  VerticalMarginDialog dialog(nullptr, nullptr, 10, 10, []() -> QCoro::Task<PageExpansionPreviewPage> {
    throw std::runtime_error("当前页渲染失败，请稍后重试");
    // Never reached, but a co_return makes the lambda a coroutine. Without it the exception would
    // leave the call itself instead of being stored in the task and thrown where it is awaited.
    co_return PageExpansionPreviewPage{};
  });
  dialog.show();
  ASSERT_TRUE(tk::test::eventually([&] { return dialog.failure().has_value(); }, "the failure"));
  EXPECT_EQ(*dialog.failure(), "当前页渲染失败，请稍后重试");
  EXPECT_FALSE(dialog.doneButton().isEnabled());
}

TEST(VerticalMarginDialogTest, ThePageStandsStillWhileTheBottomMarginGrowsAndTheScopeIsAnswered) {
  VerticalMarginDialog dialog(nullptr, nullptr, 20, 20, pageLoader("ex:abc"));
  showLoaded(dialog);
  VerticalMarginDialogCanvas& canvas = *dialog.canvas();
  const double scale = canvas.scale(), top = canvas.pageTop();
  const QPointF handle = canvas.handleRect(false).center();
  // The events are sent singly rather than through drag, so that the canvas can be checked while
  // the button is still down.
  send(canvas, QEvent::MouseButtonPress, handle);
  send(canvas, QEvent::MouseMove, handle + QPointF(0, 30));
  EXPECT_DOUBLE_EQ(canvas.pageTop(), top);
  EXPECT_DOUBLE_EQ(canvas.scale(), scale);
  send(canvas, QEvent::MouseButtonRelease, handle + QPointF(0, 30));
  EXPECT_EQ(dialog.bottomExpand(), 20 + std::lround(30 / scale));
  EXPECT_LT(canvas.scale(), scale) << "the canvas fits the new height once released";
  dialog.setScope(VerticalMarginDialog::Scope::wholeDocument);
  dialog.doneButton().click();
  ASSERT_TRUE(dialog.answer());
  EXPECT_EQ(dialog.answer()->pageKey, "ex:abc");
  EXPECT_EQ(dialog.answer()->scope, VerticalMarginDialog::Scope::wholeDocument);
}

TEST(VerticalMarginFlowTest, TheCurrentPageGetsItsOwnEntryAndTheWholeDocumentDropsEveryEntry) {
  StudyDocument document{.studysetId = "set", .filePathName = "a.pdf", .aliasName = {}, .type = DocumentType::pdf,
                         .creationTime = {}, .position = {}, .kuotuLeft = 0, .kuotuRight = 0, .kuotuTop = 40,
                         .kuotuBottom = 30, .pageOrder = std::nullopt,
                         .pageMargins = {{"pdf:2", {5, 5}}, {"pdf:3", {6, 6}}}};
  using Scope = VerticalMarginDialog::Scope;
  const auto own = PageExpansionDialogFlow::marginsAfter(document, {"pdf:1", 7, 8, Scope::currentPage});
  EXPECT_EQ(own.top, 40);
  EXPECT_EQ(own.bottom, 30);
  EXPECT_EQ(own.pageMargins, (DocumentPageMargins{{"pdf:2", {5, 5}}, {"pdf:3", {6, 6}}, {"pdf:1", {7, 8}}}));
  // The result has no pdf:1 entry, so the call above left the document itself unchanged.
  const auto replaced = PageExpansionDialogFlow::marginsAfter(document, {"pdf:3", 1, 2, Scope::currentPage});
  EXPECT_EQ(replaced.pageMargins, (DocumentPageMargins{{"pdf:2", {5, 5}}, {"pdf:3", {1, 2}}}));
  const auto whole = PageExpansionDialogFlow::marginsAfter(document, {"pdf:1", 7, 8, Scope::wholeDocument});
  EXPECT_EQ(whole.top, 7);
  EXPECT_EQ(whole.bottom, 8);
  EXPECT_TRUE(whole.pageMargins.empty());
}

}  // namespace
