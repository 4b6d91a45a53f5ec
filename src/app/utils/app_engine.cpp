/*
 * Keeps a plain pointer without owning the engine, which must outlive its use here; attaching null
 * detaches it.
 */
#include "utils/app_engine.h"

#include <stdexcept>

namespace {
tk::Engine* gEngine = nullptr;
}

tk::Engine& AppEngine::instance() {
  if (gEngine == nullptr) throw std::logic_error("AppEngine: no engine is attached");
  return *gEngine;
}

bool AppEngine::isAttached() { return gEngine != nullptr; }

void AppEngine::attach(tk::Engine* engine) { gEngine = engine; }
