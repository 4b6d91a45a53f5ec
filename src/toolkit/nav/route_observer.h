#pragma once

#include "toolkit/nav/route_settings.h"

namespace tk {

// Told of every change of a navigator's route stack; a missing route is
// null (the first push has no previous route).
class RouteObserver {
 public:
  virtual ~RouteObserver() = default;
  virtual void didPush(const RouteSettings* route, const RouteSettings* previousRoute) = 0;
  // previousRoute is the route that is now on top.
  virtual void didPop(const RouteSettings* route, const RouteSettings* previousRoute) = 0;
  virtual void didReplace(const RouteSettings* newRoute, const RouteSettings* oldRoute) = 0;
};

}  // namespace tk
