#pragma once

#include "toolkit/nav/binding.h"
#include "toolkit/nav/route_settings.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace tk {

// One named route: the page it shows and, optionally, the binding that runs
// before the page is built. The binding instance belongs to this entry.
struct RouteDefinition {
  QString name;
  std::function<QWidget*(const RouteSettings& route)> page;
  std::shared_ptr<Binding> binding;
};

}  // namespace tk
