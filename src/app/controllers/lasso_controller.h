#pragma once

#include "database/repos/module_setting_repos.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/json/json.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Which kinds of items a lasso picks, and the font last used to beautify a
// lasso selection, stored as one module setting. Until the stored document
// is read the defaults hold: every kind picked, the first beautify font.
// Must be owned by a shared_ptr: its coroutines keep it alive.
class LassoController : public std::enable_shared_from_this<LassoController> {
 public:
  static inline const QString settingsModuleName = QStringLiteral("lassoSettings");
  static inline const QString defaultBeautifyFontFamily = QStringLiteral("CangErShuYuanTiW03");
  static const QStringList& beautifyFontFamilies();

  explicit LassoController(std::shared_ptr<ModuleSettingRepos> settingRepos = std::make_shared<ModuleSettingRepos>());

  // Starts reading the stored document.
  void onInit();
  // Ends once the read that onInit started is done.
  QCoro::Task<void> settingsLoadedAsync();
  // Writes the whole document; a failure is only logged.
  QCoro::Task<void> saveSettingsAsync();

  // Each saves the document when the value changes.
  QCoro::Task<void> setSelectTextAsync(bool enabled);
  QCoro::Task<void> setSelectPictureAsync(bool enabled);
  QCoro::Task<void> setSelectHandwritingAsync(bool enabled);
  QCoro::Task<void> setSelectTapeAsync(bool enabled);
  // A family outside the beautify fonts counts as the default one.
  QCoro::Task<void> setLastBeautifyFontFamilyAsync(QString family);

  tk::Rx<bool> selectText{true};
  tk::Rx<bool> selectPicture{true};
  tk::Rx<bool> selectHandwriting{true};
  tk::Rx<bool> selectTape{true};
  tk::Rx<QString> lastBeautifyFontFamily{defaultBeautifyFontFamily};

 private:
  QCoro::Task<void> _loadSettingsAsync();
  QCoro::Task<void> _setFlagAsync(tk::Rx<bool>& flag, bool enabled);
  void _setDefaultSettings();
  // Raises tk::JsonError for a value of the wrong type.
  void _applySettingsFromMap(const tk::Json& document);
  static QString _resolveSupportedBeautifyFontFamily(const QString& family);
  tk::Json _settingsMap() const;

  std::shared_ptr<ModuleSettingRepos> _settingRepos;
  std::optional<tk::SharedTask<void>> _load;
};
