// The pencil over the engine's view on "vorazo/pen_cursor": it covers the
// view and its children while active and the pointer is over the view, goes
// at once on deactivate, is loaded once per size and leaves no override
// behind.
#include "runner/pen_cursor_channel_handler.h"
#include "support/run_task.h"
#include "toolkit/channel/not_implemented_error.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QGuiApplication>
#include <QMainWindow>

namespace {

using tk::ChannelValue;

// sendEvent delivers before it returns, so the cursor can be checked on the next line without
// running the event loop.
void sendEnter(QWidget* widget) {
  QEnterEvent enter(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), widget->mapToGlobal(QPointF(5, 5)));
  QCoreApplication::sendEvent(widget, &enter);
}

void sendLeave(QWidget* widget) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(widget, &leave);
}

// The override cursor applies to the whole application and is null when none is set, so this also
// notices one left behind.
bool pencilShown() { return QGuiApplication::overrideCursor() != nullptr; }

TEST(PenCursorChannelHandlerTest, CoversTheViewWhileActiveAndTheArrowReturnsAtOnce) {
  QMainWindow window;
  auto* view = new QWidget(&window);
  window.setCentralWidget(view);
  auto* child = new QWidget(view);
  // The child has a cursor of its own, which a cursor set merely on the view would not replace.
  child->setCursor(Qt::IBeamCursor);
  window.show();
  // Held by pointer so that the test can destroy the handler while the view still exists.
  auto handler = std::make_unique<PenCursorChannelHandler>(view);

  sendEnter(view);
  EXPECT_FALSE(pencilShown()) << "inactive: the engine's own cursor";
  sendLeave(view);

  EXPECT_EQ(tk::test::run(handler->handle("activate", ChannelValue())), ChannelValue());
  EXPECT_TRUE(handler->isActive());
  // The pencil is loaded in device pixels: a logical size of 32 on a screen with ratio 1.5 would
  // load 48.
  EXPECT_EQ(handler->loadedSize(), qRound(PenCursorChannelHandler::logicalSize * view->devicePixelRatioF()));
  sendEnter(view);
  ASSERT_TRUE(pencilShown());
  // Copied, because the pointer refers to Qt's current override and does not outlive it.
  const QCursor shown = *QGuiApplication::overrideCursor();
  EXPECT_EQ(shown.pixmap().deviceIndependentSize().toSize(), QSize(32, 32));
  EXPECT_EQ(shown.hotSpot(), QPoint(2, 2));
  sendEnter(child);
  EXPECT_TRUE(pencilShown()) << "the view's children are covered too";
  sendLeave(view);
  EXPECT_FALSE(pencilShown()) << "nothing beyond the view is covered";

  sendEnter(view);
  EXPECT_EQ(tk::test::run(handler->handle("activate", ChannelValue())), ChannelValue());
  // Equal cache keys mean the same pixmap data, so a pencil loaded again would be noticed even if
  // it looked alike.
  EXPECT_EQ(QGuiApplication::overrideCursor()->pixmap().cacheKey(), shown.pixmap().cacheKey())
      << "a second activate at the same scale reuses the pencil";
  EXPECT_EQ(tk::test::run(handler->handle("deactivate", ChannelValue())), ChannelValue());
  EXPECT_FALSE(handler->isActive());
  EXPECT_FALSE(pencilShown()) << "the arrow at once while the pointer stays over the view";
  // Counted in device pixels, so the literal 32 presumes a view with ratio 1.
  EXPECT_EQ(handler->loadedSize(), 32) << "the pencil stays loaded for the next activate";

  EXPECT_THROW(tk::test::run(handler->handle("hide", ChannelValue())), tk::NotImplementedError);

  tk::test::run(handler->handle("activate", ChannelValue()));
  sendEnter(view);
  ASSERT_TRUE(pencilShown());
  // Destroyed in the worst state, active and with the pointer over the view, when an override is
  // in force that has to be taken back.
  handler.reset();
  EXPECT_FALSE(pencilShown()) << "the window going leaves no override behind";
}

}  // namespace
