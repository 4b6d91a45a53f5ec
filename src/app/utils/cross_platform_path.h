#pragma once

#include <QString>

// Stored relative paths may have been written on another platform.
class CrossPlatformPath {
 public:
  // Turns both "/" and "\" into this platform's separator; nothing else
  // changes (no collapsing, no trimming).
  static QString ensurePlatformSeparators(const QString& path);
};
