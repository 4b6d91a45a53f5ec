#pragma once

// Registers a fake under the interface it stands for in the application's
// container while the test runs.
#include "toolkit/di/container.h"

#include <memory>

template <typename Interface, typename Fake>
class RegisteredFake {
 public:
  RegisteredFake() { tk::Container::instance().put<Interface>(fake); }
  ~RegisteredFake() { tk::Container::instance().remove<Interface>(true); }
  RegisteredFake(const RegisteredFake&) = delete;
  RegisteredFake& operator=(const RegisteredFake&) = delete;

  Fake* operator->() const { return fake.get(); }
  Fake& operator*() const { return *fake; }

  std::shared_ptr<Fake> fake = std::make_shared<Fake>();
};
