#pragma once

#include "toolkit/nav/route_settings.h"

namespace tk {

// Registers in the container what a route's page needs, when the route is
// opened. What it registers without the permanent mark is released when the
// route is removed.
class Binding {
 public:
  virtual ~Binding() = default;
  virtual void dependencies(const RouteSettings& route) = 0;
};

}  // namespace tk
