#pragma once

#include "pages/command/command_base.h"

#include <memory>
#include <utility>

// A group of one command built from the arguments.
template <typename Command, typename... Args>
CommandGroup groupOf(Args&&... args) {
  return {std::make_shared<Command>(std::forward<Args>(args)...)};
}
