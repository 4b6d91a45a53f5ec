#pragma once

#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

// One mind map of a study set; the master map is the set's main one.
struct MindMap {
  QString id;
  QString studySetId;
  QString name;
  bool isMaster = false;
  QDateTime creationTime = QDateTime::currentDateTime();

  tk::Json toMap() const;
  static MindMap fromMap(const tk::Json& map);
  MindMap copyWith(QString newName) const;
};
