#pragma once

#include <QString>

namespace tk {

// Packs the content of a folder into a new zip archive: every file under
// its path below the folder, every folder as an empty entry ending in "/",
// names always joined with "/". Files are read as streams when the archive
// is written. Raises ZipError.
class ZipWriter {
 public:
  static void packDirectory(const QString& folder, const QString& archivePath);
};

}  // namespace tk
