#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "import_export/encrypted_database_section.h"
#include "import_export/study_set_manifest.h"
#include "toolkit/json/json.h"

// manifest.json of a study-set package.
struct ExportManifest {
  static inline const QString packageFormat = QStringLiteral("vorazo_study_set");
  static constexpr qint64 packageFormatVersion = 2;

  QString version;
  QString format = packageFormat;
  qint64 formatVersion = packageFormatVersion;
  QDateTime generatedAt;
  QString generator;
  QString projectId;
  QString projectName;
  StudySetManifest studySet;
  EncryptedDatabaseSection database;
  QString documents;
  QStringList databaseTables;
  QString md5Checksum;
  qint64 contentSchemaVersion = 1;

  // Raises FormatError (or the date parser's error) with the text the
  // import shows; checks run in the order the import reports them.
  static ExportManifest fromJson(const tk::Json& map);
  // Keys in the order of the file format.
  tk::Json toJson() const;
  ExportManifest copyWith(const QString& checksum) const;

  static QString _requireString(const tk::Json& map, const char* key);
  static const tk::Json& _requireMap(const tk::Json& map, const char* key);
  // An integer above 0, or a text of one; 1 for anything else.
  static qint64 _parseIntWithDefault(const tk::Json& value);
};
