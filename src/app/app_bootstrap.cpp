#include "app_bootstrap.h"

#include "utils/app_engine.h"

void AppBootstrap::main(tk::Engine& engine) { AppEngine::attach(&engine); }
