#pragma once

#include <QString>

#include "utils/path_segments.h"

// Where a study set's downloaded and migrated resource files lie.
class StudySetResourcePathService {
 public:
  // <set folder>/resources/<usage, sanitised>.
  static QString directoryFor(const QString& directory, const QString& usage,
                              PathSegments::Style style = PathSegments::platformStyle());
  // Characters Windows forbids in names become "_"; an empty result "file".
  static QString _sanitizePart(const QString& text);
  // Lower case with a leading "."; empty stays empty.
  static QString _normalizeExtension(const QString& extension);
  // A path of the old layout: one of its segments is ".sync".
  static bool isLegacySyncPath(const QString& path);
};
