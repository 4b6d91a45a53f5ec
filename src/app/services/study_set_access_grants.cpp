/*
 * Keeps the granted ids in one in-memory set shared by the process; granting an id twice or
 * revoking an absent one changes nothing.
 */
#include "services/study_set_access_grants.h"

StudySetAccessGrants& StudySetAccessGrants::instance() {
  static StudySetAccessGrants grants;
  return grants;
}

void StudySetAccessGrants::grant(const QString& studySetId) { _granted.insert(studySetId); }

bool StudySetAccessGrants::isGranted(const QString& studySetId) const { return _granted.contains(studySetId); }

void StudySetAccessGrants::revoke(const QString& studySetId) { _granted.remove(studySetId); }
