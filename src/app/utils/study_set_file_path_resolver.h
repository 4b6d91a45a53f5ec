#pragma once

#include <QString>

#include "utils/path_segments.h"

#include <optional>

// Stored paths of a study set's files: relative to its folder, or absolute
// as written on this or another machine, possibly under an older data
// directory. These rules only rewrite text and touch no file, but for
// resolveInside. What is read, written or deleted goes through
// tk::StoredPath, which refuses paths that leave the set's folder.
class StudySetFilePathResolver {
 public:
  using Style = PathSegments::Style;

  // The absolute path the stored one names in the set's current folder;
  // an absolute path elsewhere is only normalised.
  static QString resolve(const QString& stored, const QString& directory, Style style = PathSegments::platformStyle());
  // A path that runs through "study_sets" and the set's id is moved into
  // the set's current folder.
  static QString relocateAbsolutePath(const QString& path, const QString& directory,
                                      Style style = PathSegments::platformStyle());
  // The file a stored name of the study set names inside its folder: a
  // relative name, or an absolute one written in another copy of the set;
  // none for any other, and for one that leaves the folder, also through a
  // link (the one rule here that looks at the disk).
  static std::optional<QString> resolveInside(const QString& stored, const QString& directory);
  // Inside the folder: relative to it; otherwise as given (trimmed).
  static QString relativeForStorage(const QString& path, const QString& directory,
                                    Style style = PathSegments::platformStyle());
};
