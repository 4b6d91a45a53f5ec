/*
 * Routes static navigation calls to one root navigator, held weakly: once it is destroyed, or
 * before one is set, back does nothing and the route name is empty.
 */
#include "routers/app_navigator.h"

#include <QPointer>

namespace {
QPointer<tk::Navigator> gRootNavigator;
}

void AppNavigator::back(std::any result) {
  tk::Navigator* navigator = _navigatorFor();
  if (navigator && navigator->canPop()) navigator->pop(std::move(result));
}

void AppNavigator::setRootNavigator(tk::Navigator* navigator) { gRootNavigator = navigator; }

QString AppNavigator::currentRouteName() {
  tk::Navigator* navigator = _navigatorFor();
  return navigator ? navigator->currentRouteName() : QString();
}

tk::Navigator* AppNavigator::_navigatorFor() { return gRootNavigator.data(); }
