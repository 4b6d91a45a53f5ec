#pragma once

#include <QStringList>

// Whose study sets the current user sees, and who owns the sets made now:
// the signed-in account, or "guest_local" without a session. Sets with an
// empty owner are visible to everyone.
class StudySetOwners {
 public:
  static QString currentOwnerAccountId();
  static QStringList visibleOwnerAccountIds();
};
