#pragma once

#include "controllers/module_settings_document.h"
#include "controllers/tool_palette.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/rx/rx.h"
#include "utils/laser_pointer_mode.h"

#include <QRgb>

#include <memory>
#include <optional>

// The laser pointer's settings as observable values, stored as the module
// setting "laserPointerSettings". The Async operations save at once; the
// plain setters only change memory (a slider while it moves).
class LaserPointerController : public std::enable_shared_from_this<LaserPointerController> {
 public:
  static inline const QString settingsModuleName = QStringLiteral("laserPointerSettings");
  static constexpr QRgb defaultColor = 0xFF3363FF;
  static constexpr int defaultSelectedIndex = 1;
  static const PaletteColors defaultPaletteColors;

  explicit LaserPointerController(std::shared_ptr<ModuleSettingRepos> repos = std::make_shared<ModuleSettingRepos>());

  // Starts loading the settings.
  void onInit();
  QCoro::Task<void> settingsLoadedAsync();

  QCoro::Task<void> setModeAsync(LaserPointerMode mode);
  void setStrokeWidth(double width);
  QCoro::Task<void> setStrokeWidthAsync(double width);
  void setDurationSeconds(double seconds);
  QCoro::Task<void> setDurationSecondsAsync(double seconds);
  QCoro::Task<void> selectPaletteSlotAsync(int index);
  QCoro::Task<void> replacePaletteSlotColorAsync(int index, QRgb color);
  QCoro::Task<void> saveSettingsAsync();

  // Raises tk::JsonError for a value of the wrong type.
  void applyFromMap(const tk::Json& map);
  void applyDefaults();
  tk::Json toMap();

  tk::Rx<LaserPointerMode> mode{LaserPointerMode::line};
  tk::Rx<double> strokeWidth{0.75};
  tk::Rx<double> durationSeconds{2};
  tk::Rx<QRgb> color{defaultColor};
  tk::Rx<PaletteColors> paletteColors{defaultPaletteColors};
  tk::Rx<int> selectedPaletteIndex{defaultSelectedIndex};

 private:
  QCoro::Task<void> _loadSettingsAsync();

  ModuleSettingsDocument _document;
  ToolPalette _palette{color, paletteColors, selectedPaletteIndex, defaultPaletteColors};
  std::optional<tk::SharedTask<void>> _settingsLoad;
};
