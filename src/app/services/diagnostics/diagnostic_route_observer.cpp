/*
 * Passes navigator changes to ClientExceptionMonitorService as "navigation" breadcrumbs. The three
 * callbacks differ only in the action text and in which route they hand to the shared helper,
 * which drops a change whose route is absent or unnamed.
 */
#include "services/diagnostics/diagnostic_route_observer.h"

#include "services/diagnostics/client_exception_monitor_service.h"

void DiagnosticRouteObserver::didPush(const tk::RouteSettings* route, const tk::RouteSettings*) {
  _recordRouteBreadcrumb(QStringLiteral("route_push"), route);
}

// Records the route that is returned to, not the one that left.
void DiagnosticRouteObserver::didPop(const tk::RouteSettings*, const tk::RouteSettings* previousRoute) {
  _recordRouteBreadcrumb(QStringLiteral("route_pop"), previousRoute);
}

void DiagnosticRouteObserver::didReplace(const tk::RouteSettings* newRoute, const tk::RouteSettings*) {
  _recordRouteBreadcrumb(QStringLiteral("route_replace"), newRoute);
}

void DiagnosticRouteObserver::_recordRouteBreadcrumb(const QString& action, const tk::RouteSettings* route) {
  if (route == nullptr || route->name.isEmpty()) return;
  ClientExceptionMonitorService::instance().recordBreadcrumb(action, QStringLiteral("navigation"), route->name);
}

// Built on the first call and kept until the process ends.
DiagnosticRouteObserver& appRouteObserver() {
  static DiagnosticRouteObserver observer;
  return observer;
}
