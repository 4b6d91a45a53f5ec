#include "binding/home_binding.h"

#include "controllers/review_controller.h"
#include "controllers/study_controller.h"
#include "services/diagnostics/memory_diagnostics.h"

void HomeBinding::dependencies(const tk::RouteSettings&) {
  MemoryDiagnostics::log(QStringLiteral("home.binding.start"));
  // The sidebar and sync controllers join here as their subsystems arrive.
  // The review controller watches the study-set lists from its onInit, so
  // the library comes first.
  _putPermanentIfAbsent<StudyController>([] { return std::make_shared<StudyController>(); });
  _putPermanentIfAbsent<ReviewController>([] { return std::make_shared<ReviewController>(); });
  MemoryDiagnostics::log(QStringLiteral("home.binding.complete"));
}
