#pragma once

#include <QString>

#include <any>

namespace tk {

// What a route was opened with: its name and its argument.
struct RouteSettings {
  QString name;
  std::any arguments;
};

}  // namespace tk
