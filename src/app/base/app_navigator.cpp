/*
 * Keeps track of the root navigator and sends the different ways of going back through one
 * function. setRootNavigator puts an event filter on the whole application; the filter turns a
 * matching key or button press into back(), which asks a guarding top page before it pops. The
 * navigator is looked up afresh on each call through a weak pointer, so once it is destroyed
 * back() does nothing and the route name is empty.
 */
#include "base/app_navigator.h"

#include "base/route_pop_guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace {

QPointer<tk::Navigator> gRootNavigator;

bool isBackRequest(const QEvent& event) {
  switch (event.type()) {
    case QEvent::KeyPress:
      return static_cast<const QKeyEvent&>(event).key() == Qt::Key_Back;
    case QEvent::MouseButtonPress:
      return static_cast<const QMouseEvent&>(event).button() == Qt::BackButton;
    default:
      return false;
  }
}

// Turns the system's back requests in the root navigator's window into
// back(); a dialog or pop-up in front keeps them.
class SystemBackFilter : public QObject {
 public:
  // As a child of the navigator the filter is destroyed with it, so the reference it holds does
  // not outlive its target.
  explicit SystemBackFilter(tk::Navigator& navigator) : QObject(&navigator), _navigator(navigator) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!isBackRequest(*event)) return false;
    // An application-wide filter also sees events sent to objects that are not widgets, such as
    // the native window; the cast drops those.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != _navigator.window()) return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    AppNavigator::back();
    // Handled once, not again by every parent it would propagate to.
    return true;
  }

 private:
  tk::Navigator& _navigator;
};

QPointer<SystemBackFilter> gBackFilter;

}  // namespace

void AppNavigator::back(std::any result) {
  tk::Navigator* navigator = _navigatorFor();
  if (!navigator || !navigator->canPop()) return;
  // With no current widget, or a page that is no guard, the cast gives null and the route is
  // popped without asking.
  if (auto* guard = dynamic_cast<RoutePopGuard*>(navigator->currentWidget()); guard && !guard->canPop()) {
    guard->onPopRefused();
    return;
  }
  navigator->pop(std::move(result));
}

void AppNavigator::setRootNavigator(tk::Navigator* navigator) {
  if (gRootNavigator == navigator) return;
  // The old filter has to go first: it would still watch the old navigator's window but call
  // back() on the new one. Deleting null is harmless if it already went with its navigator.
  delete gBackFilter.data();
  gRootNavigator = navigator;
  if (!navigator) return;
  gBackFilter = new SystemBackFilter(*navigator);
  qApp->installEventFilter(gBackFilter);
}

QString AppNavigator::currentRouteName() {
  tk::Navigator* navigator = _navigatorFor();
  return navigator ? navigator->currentRouteName() : QString();
}

tk::Navigator* AppNavigator::_navigatorFor() { return gRootNavigator.data(); }
