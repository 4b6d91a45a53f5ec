/*
 * Checks the id once, in the constructor, so pathIn can join it to any parent folder without a
 * check; nothing is created on disk.
 */
#include "base/study_set_directory.h"

#include "base/app_paths.h"

#include <stdexcept>

StudySetDirectory::StudySetDirectory(const QString& studySetId) : _studySetId(studySetId) {
  if (!AppPaths::isStudySetId(studySetId)) {
    // The message quotes at most 64 characters, however long the refused text is.
    throw std::invalid_argument("not a study-set id: \"" + studySetId.left(64).toStdString() + "\"");
  }
}

QString StudySetDirectory::pathIn(const QString& studySetsDirectory) const {
  return studySetsDirectory + u'/' + _studySetId;
}
