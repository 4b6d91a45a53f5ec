/*
 * Answers from a pull's flags and object types; `changed` alone does not count.
 */
#include "services/sync/sync_pull_outcome.h"

bool SyncPullOutcome::affectsStudySetList() const {
  return bootstrapped || cloudDeleted || objectTypes.contains(QStringLiteral("StudySet")) ||
         objectTypes.contains(QStringLiteral("StudyDocument"));
}
