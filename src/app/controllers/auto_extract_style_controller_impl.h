#pragma once

#include "controllers/auto_extract_style_controller.h"
#include "controllers/module_settings_document.h"
#include "toolkit/async/shared_task.h"

#include <memory>
#include <optional>

// The default extract styles kept in the module setting
// "autoExtractSettings" as {"defaultTextStyle": i, "defaultRectStyle": j};
// an older row with one "defaultStyle" for both is still read.
class AutoExtractStyleControllerImpl final : public AutoExtractStyleController,
                                             public std::enable_shared_from_this<AutoExtractStyleControllerImpl> {
 public:
  static inline const QString settingsModuleName = QStringLiteral("autoExtractSettings");

  explicit AutoExtractStyleControllerImpl(
      std::shared_ptr<ModuleSettingRepos> repos = std::make_shared<ModuleSettingRepos>());

  // Starts loading the settings.
  void onInit();
  QCoro::Task<void> settingsLoadedAsync();

  QCoro::Task<void> setCurrentDefaultTextStyleAsync(EExtractDisplayStyle style) override;
  QCoro::Task<void> setCurrentDefaultRectStyleAsync(EExtractDisplayStyle style) override;
  QCoro::Task<void> saveSettingsAsync();

  void applyFromMap(const tk::Json& map);
  tk::Json toMap() const;

 private:
  QCoro::Task<void> _loadSettingsAsync();
  void _applyDefaults();

  ModuleSettingsDocument _document;
  std::optional<tk::SharedTask<void>> _settingsLoad;
};
