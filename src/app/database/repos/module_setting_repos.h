#pragma once

#include "database/models/module_setting.h"
#include "database/repos/repos_base.h"

#include <optional>

// Per-installation settings; never reported to the sync journal.
class ModuleSettingRepos : public ReposBase {
 public:
  QCoro::Task<std::optional<ModuleSetting>> getByModuleNameAsync(QString moduleName);
  // Replaces whatever row has the same module name or the same id.
  QCoro::Task<bool> saveByModuleNameAsync(ModuleSetting setting);
  QCoro::Task<bool> updateByModuleNameAsync(ModuleSetting setting);
};
