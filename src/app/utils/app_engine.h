#pragma once

#include "toolkit/ui/engine.h"

// The engine this library runs in, set once by the entry (tests set their
// own): its messenger serves the channels to the runner, its view shows the
// root screen.
class AppEngine {
 public:
  static tk::Engine& instance();
  static bool isAttached();
  static void attach(tk::Engine* engine);
};
