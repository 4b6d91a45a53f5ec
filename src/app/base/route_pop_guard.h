#pragma once

// A page that keeps its route open until it has finished with it. A back
// request (the back key, the mouse's back button, AppNavigator::back) that
// it refuses does not close the route: the page is told instead, and closes
// the route itself once it is done.
class RoutePopGuard {
 public:
  virtual bool canPop() const = 0;
  virtual void onPopRefused() = 0;

 protected:
  ~RoutePopGuard() = default;
};
