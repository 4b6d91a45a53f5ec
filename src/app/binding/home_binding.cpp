/*
 * Fills the container with the controllers that outlast the home routes, building each at once
 * instead of on first use. It may run again for each home route: a permanent controller survives
 * the removal attempt in the helper, so its factory is not called a second time.
 */
#include "binding/home_binding.h"

#include "controllers/review_controller.h"
#include "controllers/study_controller.h"
#include "controllers/sync_controller_impl.h"
#include "pages/home/sidebar_controller.h"
#include "services/diagnostics/memory_diagnostics.h"

void HomeBinding::dependencies(const tk::RouteSettings&) {
  MemoryDiagnostics::log(QStringLiteral("home.binding.start"));
  _putPermanentIfAbsent<SyncController>([]() -> std::shared_ptr<SyncController> {
    auto sync = std::make_shared<SyncControllerImpl>();
    // Started before it enters the container, so whoever finds it there gets a controller that is
    // already initialised.
    sync->onInit();
    return sync;
  });
  // The review controller watches the study-set lists from its onInit, so
  // the library comes first.
  _putPermanentIfAbsent<StudyController>([] { return std::make_shared<StudyController>(); });
  _putPermanentIfAbsent<ReviewController>([] { return std::make_shared<ReviewController>(); });
  _putPermanentIfAbsent<SidebarController>([] { return std::make_shared<SidebarController>(); });
  MemoryDiagnostics::log(QStringLiteral("home.binding.complete"));
}
