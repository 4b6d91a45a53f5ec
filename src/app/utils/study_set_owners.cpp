#include "utils/study_set_owners.h"

#include "controllers/auth_controller.h"
#include "database/models/study_set.h"
#include "toolkit/di/container.h"

QString StudySetOwners::currentOwnerAccountId() {
  auto& container = tk::Container::instance();
  if (!container.isRegistered<AuthController>()) return StudySet::guestOwnerId;
  const auto auth = container.find<AuthController>();
  if (!auth->session.value()) return StudySet::guestOwnerId;
  return auth->currentAccountId.value();
}

QStringList StudySetOwners::visibleOwnerAccountIds() {
  const QString current = currentOwnerAccountId();
  return current.isEmpty() ? QStringList{QString()} : QStringList{current, QString()};
}
