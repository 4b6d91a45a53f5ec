#pragma once

#include "toolkit/di/container.h"
#include "toolkit/nav/binding.h"

#include <functional>
#include <memory>

// The binding of the home routes ("/", "/ziriDuzuVove", "/study",
// "/review"): the library controllers live from the first home route to the
// end of the process.
class HomeBinding : public tk::Binding {
 public:
  void dependencies(const tk::RouteSettings& route) override;

  // Keeps a permanent T that is there; replaces a non-permanent one, or
  // fills the gap, with a permanent T made now.
  template <typename T>
  static void _putPermanentIfAbsent(const std::function<std::shared_ptr<T>()>& factory) {
    tk::Container& container = tk::Container::instance();
    if (container.isRegistered<T>()) {
      container.remove<T>();
      if (container.isRegistered<T>()) return;
    }
    container.put<T>(factory(), true);
  }
};
