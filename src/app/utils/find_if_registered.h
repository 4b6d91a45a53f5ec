#pragma once

#include "toolkit/di/container.h"

#include <memory>

// The container's instance of T, made by its factory when needed; null when
// T is not registered (a feature of a later subsystem, or a test without it).
template <typename T>
std::shared_ptr<T> findIfRegistered() {
  auto& container = tk::Container::instance();
  return container.isRegistered<T>() ? container.find<T>() : nullptr;
}
