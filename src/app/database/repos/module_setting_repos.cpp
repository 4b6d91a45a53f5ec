/*
 * Looks up and saves settings by module name, passing no journal type with any write.
 */
#include "database/repos/module_setting_repos.h"

namespace {
const QString kModuleSettingTable = QStringLiteral("ModuleSettings");
}

QCoro::Task<std::optional<ModuleSetting>> ModuleSettingRepos::getByModuleNameAsync(QString moduleName) {
  // The condition ends the statement, as no order is given, so LIMIT may follow it.
  const auto rows = co_await readRowsAsync(kModuleSettingTable, QStringLiteral("\"moduleName\" = ? LIMIT 1"),
                                           {moduleName.toStdString()}, {}, nullptr);
  if (rows.empty()) co_return std::nullopt;
  co_return ModuleSetting::fromMap(rows.front());
}

QCoro::Task<bool> ModuleSettingRepos::saveByModuleNameAsync(ModuleSetting setting) {
  // REPLACE makes SQLite delete the rows that conflict on a unique key before it inserts.
  co_return co_await insertRowAsync(kModuleSettingTable, {}, setting.toMap(), setting.id, {}, QStringLiteral("保存模块配置失败: "),
                                    nullptr, QStringLiteral("REPLACE"));
}

QCoro::Task<bool> ModuleSettingRepos::updateByModuleNameAsync(ModuleSetting setting) {
  // Returns false when no row has the name; unlike the save above, it inserts nothing.
  co_return co_await updateColumnsAsync(kModuleSettingTable, setting.toMap(), QStringLiteral("\"moduleName\" = ?"),
                                        {setting.moduleName.toStdString()}, QStringLiteral("更新失败: "), nullptr);
}
