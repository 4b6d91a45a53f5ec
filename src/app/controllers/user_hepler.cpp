#include "controllers/user_hepler.h"

#include "controllers/account_controller.h"
#include "controllers/auth_controller.h"
#include "controllers/user_controller.h"
#include "toolkit/di/container.h"

QCoro::Task<> UserHepler::initAsync(bool recoverOnline) {
  auto& container = tk::Container::instance();
  container.put(std::make_shared<UserController>());
  const auto auth = container.put(std::make_shared<AuthController>());
  container.put(std::make_shared<AccountController>());
  co_await auth->initializeAsync(recoverOnline);
}
