#pragma once

#include "toolkit/nav/navigator.h"

#include <QString>

#include <any>

// The root navigator for code without a screen of its own, such as
// controllers.
class AppNavigator {
 public:
  // Closes the top route with the result; with no root navigator, or only
  // the first route left, nothing happens. A top page that is a
  // RoutePopGuard and refuses is told instead.
  static void back(std::any result = {});

  // The root screen hands over its navigator; null takes it back. While it
  // is the root, the back key and the mouse's back button in its window
  // request back().
  static void setRootNavigator(tk::Navigator* navigator);
  // Empty before the root navigator exists.
  static QString currentRouteName();

  static tk::Navigator* _navigatorFor();
};
