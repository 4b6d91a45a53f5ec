#pragma once

#include "toolkit/ui/engine.h"

class AppBootstrap {
 public:
  static void main(tk::Engine& engine);
};
