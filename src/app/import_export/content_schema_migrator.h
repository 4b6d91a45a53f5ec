#pragma once

#include <QString>

#include <map>
#include <utility>

#include "toolkit/json/json.h"

// Brings the database document of a study-set package from the content
// schema it was written with up to the current one, one version at a time,
// on a copy. Raises FormatError for a schema this version cannot read.
class ContentSchemaMigrator {
 public:
  static constexpr int currentContentSchemaVersion = 11;

  static tk::Json migrateToCurrent(const tk::Json& data, qint64 fromVersion);
  static QString upgradeMessage(qint64 version);
  static QString minimumAppVersionForContentSchema(qint64 version);

 private:
  // (study-set id, filePathName) of a document.
  using DocumentKey = std::pair<QString, QString>;
  using DocumentSpaces = std::map<DocumentKey, int>;

  static tk::Json _migrateOneVersion(tk::Json data, qint64 from, qint64 to);
  static tk::Json _migrateTableRows(const tk::Json& data, int from, int to, const DocumentSpaces& documentSpaces = {});
  static DocumentSpaces _documentCoordinateSpaces(const tk::Json& data);
  static DocumentKey _documentKey(const tk::Json& row);
};
