#include "controllers/user_hepler.h"

#include "api/analytics_api.h"
#include "controllers/account_controller.h"
#include "controllers/auth_controller.h"
#include "controllers/user_controller.h"
#include "services/diagnostics/client_exception_monitor_service.h"
#include "services/sync/sync_local_store.h"
#include "toolkit/di/container.h"

QCoro::Task<> UserHepler::initAsync(bool recoverOnline) {
  auto& container = tk::Container::instance();
  container.put(std::make_shared<UserController>());
  const auto auth = container.put(std::make_shared<AuthController>());
  container.put(std::make_shared<AccountController>());
  // The library's purge and the review statistics read the sync tables.
  if (!container.isRegistered<SyncLocalStore>()) container.put(std::make_shared<SyncLocalStore>());
  // The monitor uploads through the server client unless it was given
  // another way already.
  auto& monitor = ClientExceptionMonitorService::instance();
  if (!monitor.hasBackend()) monitor.setBackend(AnalyticsApi::backend());
  co_await auth->initializeAsync(recoverOnline);
}
