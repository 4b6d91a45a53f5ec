#pragma once

#include <QString>

// Copies an outside file into a study set's folder under a name the caller
// found free. The target is created exclusively: a file that appeared there
// meanwhile is never overwritten or reused.
class StudySetFileCopy {
 public:
  // Raises std::runtime_error naming the file system's error; a partly
  // written target is removed.
  static void copyNew(const QString& source, const QString& target);
};
