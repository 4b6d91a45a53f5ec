#include "binding/home_binding.h"

#include "services/diagnostics/memory_diagnostics.h"

void HomeBinding::dependencies(const tk::RouteSettings&) {
  MemoryDiagnostics::log(QStringLiteral("home.binding.start"));
  // The sidebar, study-set, review and sync controllers join here as their
  // subsystems arrive, each through _putPermanentIfAbsent.
  MemoryDiagnostics::log(QStringLiteral("home.binding.complete"));
}
