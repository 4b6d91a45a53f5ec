#pragma once

#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

// One feature's settings: a JSON document stored under its module name.
class ModuleSetting {
 public:
  ModuleSetting(QString id, QString moduleName, QString settingsData,
                QDateTime lastUpdateTime = QDateTime::currentDateTime());

  tk::Json toMap() const;
  static ModuleSetting fromMap(const tk::Json& map);
  ModuleSetting copyWith(QString settingsData, QDateTime lastUpdateTime) const;

  QString id;
  QString moduleName;
  QString settingsData;
  QDateTime lastUpdateTime;
};
