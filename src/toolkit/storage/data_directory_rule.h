#pragma once

#include <QString>

#include <optional>

namespace tk {

// Where the application's data directory is, as both the application and the
// runner's clean-up mode find it: the "DataDir" setting of Selvane/Quorbel
// (the registry on Windows, an ini file here), else "data" beside the
// executable, or beside its folder when that folder is named "software".
// Program files never live in that "data" folder: the runner's own files are
// the executable and the libraries it links, with assets compiled in.
// Needs no QCoreApplication, so the runner can use it before creating one.
class DataDirectoryRule {
 public:
  // The trimmed setting; nothing when it is missing, not a text or blank.
  static std::optional<QString> configuredDirectory();
  static QString fallbackDirectory(const QString& executableDirectory);
  // The setting made absolute, else the fallback; cleaned, not created.
  static QString resolve(const QString& executableDirectory);
};

}  // namespace tk
