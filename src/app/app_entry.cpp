/*
 * Turns the runner's engine pointer into the reference that start-up takes, so the pointer must
 * not be null.
 */
#include "app_entry.h"

#include "app_bootstrap.h"

void vorazo_app_main(tk::Engine* engine) { AppBootstrap::main(*engine); }
