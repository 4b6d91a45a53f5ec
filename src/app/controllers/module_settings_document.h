#pragma once

#include "database/repos/module_setting_repos.h"
#include "toolkit/json/json.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

// The JSON settings document of one tool module. A missing or empty document
// takes the defaults and is written at once; an unreadable one takes the
// defaults in memory only and is left as it is on disk.
class ModuleSettingsDocument {
 public:
  struct Texts {
    QString loadFailed;
    QString saveFailed;
  };
  // Applies a stored document; true asks for it to be written again (an
  // older form). Raises tk::JsonError for a value of the wrong type.
  using Apply = std::function<bool(const tk::Json& document)>;

  ModuleSettingsDocument(QString moduleName, Texts texts,
                         std::shared_ptr<ModuleSettingRepos> repos = std::make_shared<ModuleSettingRepos>());

  // Calls apply or applyDefaults; true when the document should be saved.
  QCoro::Task<bool> loadAsync(Apply apply, std::function<void()> applyDefaults);
  // Replaces the module's row; failures are logged.
  QCoro::Task<void> saveAsync(tk::Json document);

 private:
  QString _moduleName;
  Texts _texts;
  std::shared_ptr<ModuleSettingRepos> _repos;
};
