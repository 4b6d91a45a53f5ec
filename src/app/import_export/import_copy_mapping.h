#pragma once

#include <QHash>
#include <QString>

#include "toolkit/json/json.h"

// The new ids of an import: every packaged row gets a fresh random id, and
// every reference to a packaged row follows it. A reference to a row that
// is not in the package keeps its id.
struct _ImportCopyMapping {
  using IdMap = QHash<QString, QString>;

  QString studySetId;
  // Table name to its old-to-new id map.
  QHash<QString, IdMap> ids;

  static _ImportCopyMapping build(const tk::Json& tables, const QString& targetStudySetId);
  static IdMap _buildIdMap(const tk::Json& rows);

  const IdMap& of(const QString& table) const;
  // Raises "导入副本时缺少对象 ID" for a missing or empty value.
  tk::Json _mapRequired(const QString& table, const tk::Json& value) const;
  // Null for anything but a non-empty text.
  tk::Json _mapNullable(const QString& table, const tk::Json& value) const;
};
