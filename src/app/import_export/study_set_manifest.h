#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "toolkit/json/json.h"

// The part of a study set's own row that travels in its package manifest.
// The protection fields lie outside the package checksum: they lock the
// screen, they protect no data.
struct StudySetManifest {
  QString name;
  QStringList tags;
  std::optional<QString> coverPath;
  bool isProtected = false;
  std::optional<QString> passwordSalt;
  std::optional<QString> passwordHash;

  // Raises FormatError with the text the import shows.
  static StudySetManifest fromJson(const tk::Json& map);
  tk::Json toJson() const;
};
