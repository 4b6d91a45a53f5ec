/*
 * Loads and saves the settings of one module as a JSON object kept under the module's name.
 * Failures of the repository or the parser are logged here instead of reaching the caller; a
 * failed load also falls back to the defaults.
 */
#include "controllers/module_settings_document.h"

#include "toolkit/async/error_router.h"

#include <QDebug>
#include <QUuid>

ModuleSettingsDocument::ModuleSettingsDocument(QString moduleName, Texts texts,
                                               std::shared_ptr<ModuleSettingRepos> repos)
    : _moduleName(std::move(moduleName)), _texts(std::move(texts)), _repos(std::move(repos)) {}

// The result says whether the caller should save: true after filling in defaults for a missing or
// empty row, otherwise whatever apply returns. A failed load gives false, so it asks for no
// overwriting of the stored text.
QCoro::Task<bool> ModuleSettingsDocument::loadAsync(Apply apply, std::function<void()> applyDefaults) {
  std::exception_ptr failure;
  bool save = false;
  try {
    const auto row = co_await _repos->getByModuleNameAsync(_moduleName);
    if (!row || row->settingsData.isEmpty()) {
      applyDefaults();
      save = true;
    } else {
      const tk::Json document = tk::json::parse(row->settingsData);
      if (!document.is_object()) throw tk::JsonError("设置不是 JSON 对象");
      save = apply(document);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qWarning().noquote() << _texts.loadFailed + tk::ErrorRouter::describe(failure);
    // Also covers an apply that threw halfway, having set only some values.
    applyDefaults();
    co_return false;
  }
  co_return save;
}

QCoro::Task<void> ModuleSettingsDocument::saveAsync(tk::Json document) {
  std::exception_ptr failure;
  try {
    const ModuleSetting row(QUuid::createUuid().toString(QUuid::WithoutBraces), _moduleName,
                            tk::json::dump(document));
    // The repository logs a refused write itself.
    co_await _repos->saveByModuleNameAsync(row);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) qWarning().noquote() << _texts.saveFailed + tk::ErrorRouter::describe(failure);
}
