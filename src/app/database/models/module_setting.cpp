/*
 * Moves one module's settings between an object and a flat row map, keeping the settings
 * themselves as text that is never parsed here. The time travels as milliseconds since the epoch
 * and comes back in local time.
 */
#include "database/models/module_setting.h"

ModuleSetting::ModuleSetting(QString id, QString moduleName, QString settingsData, QDateTime lastUpdateTime)
    : id(std::move(id)),
      moduleName(std::move(moduleName)),
      settingsData(std::move(settingsData)),
      lastUpdateTime(std::move(lastUpdateTime)) {}

tk::Json ModuleSetting::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["moduleName"] = moduleName.toStdString();
  map["settingsData"] = settingsData.toStdString();
  map["lastUpdateTime"] = lastUpdateTime.toMSecsSinceEpoch();
  return map;
}

ModuleSetting ModuleSetting::fromMap(const tk::Json& map) {
  return ModuleSetting(tk::json::textAt(map, "id"), tk::json::textAt(map, "moduleName"),
                       tk::json::textAt(map, "settingsData"),
                       QDateTime::fromMSecsSinceEpoch(tk::json::integerAt(map, "lastUpdateTime")));
}

ModuleSetting ModuleSetting::copyWith(QString newSettingsData, QDateTime newLastUpdateTime) const {
  // Both the settings and their time must be supplied, so neither can change alone; the copy keeps
  // the id.
  return ModuleSetting(id, moduleName, std::move(newSettingsData), std::move(newLastUpdateTime));
}
