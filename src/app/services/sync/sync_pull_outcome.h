#pragma once

#include <QSet>
#include <QString>

// What one pull or bootstrap of a study set did.
struct SyncPullOutcome {
  QString studySetId;
  // Remote changes were applied or the cloud copy was found deleted.
  bool changed = false;
  bool bootstrapped = false;
  bool cloudDeleted = false;
  QSet<QString> objectTypes;

  static SyncPullOutcome noChange(const QString& studySetId) { return {.studySetId = studySetId}; }
  // The home list shows names and documents, which only these change.
  bool affectsStudySetList() const;
};
