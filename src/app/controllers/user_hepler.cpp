#include "controllers/user_hepler.h"

#include "controllers/user_controller.h"
#include "toolkit/di/container.h"

QCoro::Task<> UserHepler::initAsync(bool) {
  // The sign-in and account controllers, and the restore of the signed-in
  // session, come with the account subsystem.
  tk::Container::instance().put(std::make_shared<UserController>());
  co_return;
}
