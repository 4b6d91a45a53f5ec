#pragma once

#include <QString>

// A study set's folder inside an already resolved folder of all study sets,
// for callers that handle many sets and resolve that folder once. The
// folder is named by the set's id, which must be a UUID in its 36-character
// text form (AppPaths::isStudySetId), so that an id from a package or the
// server can never name a path outside study_sets.
class StudySetDirectory {
 public:
  // Raises std::invalid_argument for any other id.
  explicit StudySetDirectory(const QString& studySetId);

  QString pathIn(const QString& studySetsDirectory) const;

 private:
  QString _studySetId;
};
