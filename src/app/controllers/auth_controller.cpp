#include "controllers/auth_controller.h"

#include "database/models/study_set.h"
#include "toolkit/di/container.h"

QString AuthController::currentAccountIdOrGuest() {
  auto& container = tk::Container::instance();
  if (!container.isRegistered<AuthController>()) return StudySet::guestOwnerId;
  return container.find<AuthController>()->currentAccountId.value();
}
