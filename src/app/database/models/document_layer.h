#pragma once

#include "toolkit/json/json.h"

#include <QDateTime>

#include <optional>

// One drawing layer of a surface: strokes, tapes, objects and glyphs name
// their layer by its id.
struct DocumentLayer {
  QString id;
  QString studySetId;
  QString filePathName;
  QString name;
  // Position in the surface's layer list, from 0.
  qint64 sortIndex;
  bool isVisible;
  bool isLocked;
  QDateTime creationTime = QDateTime::currentDateTime();
  QDateTime lastUpdateTime = QDateTime::currentDateTime();

  struct Changes {
    std::optional<QString> name;
    std::optional<qint64> sortIndex;
    std::optional<bool> isVisible;
    std::optional<bool> isLocked;
    std::optional<QDateTime> lastUpdateTime;
  };

  tk::Json toMap() const;
  static DocumentLayer fromMap(const tk::Json& map);
  DocumentLayer copyWith(const Changes& changes) const;
};
