#pragma once

// An engine attached for the length of a test, for code that installs
// channel handlers.
#include "toolkit/ui/engine.h"
#include "utils/app_engine.h"

#include <QWidget>

namespace tk::test {

class AttachedEngine {
 public:
  AttachedEngine() { AppEngine::attach(&_engine); }
  ~AttachedEngine() { AppEngine::attach(nullptr); }
  AttachedEngine(const AttachedEngine&) = delete;
  AttachedEngine& operator=(const AttachedEngine&) = delete;

 private:
  QWidget _view;
  tk::Engine _engine{&_view};
};

}  // namespace tk::test
