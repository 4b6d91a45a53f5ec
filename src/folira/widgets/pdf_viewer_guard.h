#pragma once

#include "toolkit/async/error_router.h"

#include <QLoggingCategory>

#include <exception>

// Runs the work of a viewer event, paint, layout or frame handler: a
// failure is logged with what failed, and the viewer carries on.
template <typename Work>
void runGuardedInViewer(const QLoggingCategory& (*category)(), const char* what, Work&& work) {
  try {
    work();
  } catch (...) {
    qCWarning(category) << what << "failed:" << tk::ErrorRouter::describe(std::current_exception());
  }
}
