#pragma once

#include "toolkit/nav/binding.h"

// The binding of "/settings": a settings controller only when start-up has
// not registered one.
class SettingsBinding : public tk::Binding {
 public:
  void dependencies(const tk::RouteSettings& route) override;
};
