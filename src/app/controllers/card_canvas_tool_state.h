#pragma once

#include "models/draw_tool_type.h"
#include "controllers/eraser_setting.h"
#include "controllers/infinite_canvas_tool_type.h"
#include "controllers/module_settings_document.h"
#include "controllers/path_setting.h"
#include "controllers/tape_settings.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/json/json.h"
#include "toolkit/rx/rx.h"
#include "utils/laser_pointer_mode.h"

#include <QElapsedTimer>
#include <QRgb>

#include <memory>
#include <optional>

// The tools of the card editor's canvases, apart from those of documents
// and mind maps, stored as the module setting "cardCanvasSettings". One
// instance per open editor, shared by its canvases; it outlives the editor
// while queued writes still run, so it must be owned by a shared_ptr.
class CardCanvasToolState : public std::enable_shared_from_this<CardCanvasToolState> {
 public:
  static inline const QString settingsModuleName = QStringLiteral("cardCanvasSettings");
  static constexpr QRgb defaultLaserColor = 0xFF3363FF;
  // A write asked for within this time after the last one began waits for
  // it, so that a dragged slider writes the row a few times, not per move.
  static constexpr int minimumWriteSpacingMs = 250;

  explicit CardCanvasToolState(std::shared_ptr<ModuleSettingRepos> repos = std::make_shared<ModuleSettingRepos>());

  // Never fails: an unreadable document leaves the defaults in memory and
  // the stored text as it is; a missing one, or one of the older unit, is
  // written at once.
  QCoro::Task<void> loadSettingsAsync();
  // The queued write; a save asked for while one waits joins it. Never fails.
  tk::SharedTask<void> saveSettingsAsync();

  void setDrawTool(DrawToolType tool);
  void setCanvasTool(InfiniteCanvasToolType tool);
  // Pencil and eraser have none: std::invalid_argument.
  PathSetting& getPathSettingByTool(DrawToolType tool);
  void selectTapePaletteSlot(int index);
  void replaceTapePaletteSlotColor(int index, QRgb color);
  // Pattern looks only.
  void setTapePatternStyle(ETextureStyle style);
  void setTapeStyleCategory(TapeStyleCategory category);
  void setTapeWidth(double width);
  void setTapeDrawMode(TapeDrawMode mode);

  // Raises tk::JsonError for a value of the wrong type.
  void applySettingsFromMap(const tk::Json& map);
  tk::Json currentSettingsMap();
  void setDefaultSettings();

  // None: the canvases follow the shared canvas tool.
  tk::Rx<std::optional<InfiniteCanvasToolType>> currentTool{InfiniteCanvasToolType::pen};
  tk::Rx<DrawToolType> currentDrawTool{DrawToolType::pen};
  tk::Rx<bool> autoSwitchToEraser{true};
  PathSetting penSetting;
  PathSetting ballPointPenSetting;
  PathSetting markerSetting;
  EraserSetting eraserSetting;
  tk::Rx<bool> lassoSelectText{true};
  tk::Rx<bool> lassoSelectPicture{true};
  tk::Rx<bool> lassoSelectHandwriting{true};
  tk::Rx<bool> lassoSelectTape{true};
  TapeSettings tape;
  tk::Rx<LaserPointerMode> laserMode{LaserPointerMode::line};
  tk::Rx<double> laserStrokeWidth{0.75};
  tk::Rx<double> laserDurationSeconds{2};
  tk::Rx<QRgb> laserColor{defaultLaserColor};

  // Writes that reached the repository; the benchmark counts them.
  qint64 writesStarted() const { return _writesStarted; }

 private:
  void _applyPathSettingFromMap(PathSetting& setting, const tk::Json& map, std::string_view key, EBrushType brush);
  void _applyEraserSettingFromMap(const tk::Json& map);
  void _applyLassoSettingFromMap(const tk::Json& map);
  void _applyTapeSettingFromMap(const tk::Json& map);
  void _applyLaserSettingFromMap(const tk::Json& map);
  QCoro::Task<void> _chainSaveAsync(std::optional<tk::SharedTask<void>> previous);
  QCoro::Task<void> _writeCurrentSettingsAsync();

  ModuleSettingsDocument _document;
  std::optional<tk::SharedTask<void>> _saveTail;
  bool _saveWaiting = false;
  QElapsedTimer _lastWrite;
  qint64 _writesStarted = 0;
};
