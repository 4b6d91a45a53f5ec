#include "controllers/auth_controller.h"

#include "database/models/study_set.h"
#include "toolkit/di/container.h"

QString AuthController::currentAccountIdOrGuest() {
  auto& container = tk::Container::instance();
  if (!container.isRegistered<AuthController>()) return StudySet::guestOwnerId;
  return container.find<AuthController>()->currentAccountId.value();
}

bool AuthController::isSignedIn() {
  auto& container = tk::Container::instance();
  return container.isRegistered<AuthController>() && container.find<AuthController>()->session.value().has_value();
}
