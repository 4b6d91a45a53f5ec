#pragma once

#include "toolkit/di/container.h"

#include <memory>

// The controller of type T in the application's container, or none while
// no route has registered it.
template <typename T>
std::shared_ptr<T> registeredController() {
  auto& container = tk::Container::instance();
  return container.isRegistered<T>() ? container.find<T>() : nullptr;
}
