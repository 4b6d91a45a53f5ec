#pragma once

#include "toolkit/nav/route_observer.h"

// Turns every route change of the root navigator into a breadcrumb.
class DiagnosticRouteObserver : public tk::RouteObserver {
 public:
  void didPush(const tk::RouteSettings* route, const tk::RouteSettings* previousRoute) override;
  void didPop(const tk::RouteSettings* route, const tk::RouteSettings* previousRoute) override;
  void didReplace(const tk::RouteSettings* newRoute, const tk::RouteSettings* oldRoute) override;

 private:
  static void _recordRouteBreadcrumb(const QString& action, const tk::RouteSettings* route);
};

// The one observer of the root navigator.
DiagnosticRouteObserver& appRouteObserver();
