#pragma once

#include "toolkit/nav/route_definition.h"

#include <vector>

// The application's named routes, each with its page and binding, in their
// fixed order; "/" is the first.
class AppPage {
 public:
  static const std::vector<tk::RouteDefinition>& routes();
};
