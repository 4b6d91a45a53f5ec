/*
 * Reads the owner from the account session anew on each call and adds the empty owner when listing
 * what is visible.
 */
#include "utils/study_set_owners.h"

#include "api/http/account_session_provider.h"
#include "database/models/study_set.h"

QString StudySetOwners::currentOwnerAccountId() {
  const auto session = AccountSessionProvider::current();
  if (!session || !session->hasSession()) return StudySet::guestOwnerId;
  return session->accountId();
}

QStringList StudySetOwners::visibleOwnerAccountIds() {
  const QString current = currentOwnerAccountId();
  // An empty id is already the shared owner, so it is listed once.
  return current.isEmpty() ? QStringList{QString()} : QStringList{current, QString()};
}
