// The drawing-tool settings half of DrawController.
#include "controllers/draw_controller.h"

#include "controllers/draw_settings_json.h"
#include "toolkit/async/error_router.h"
#include "utils/drawing_unit_converter.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

using namespace draw_settings_json;

namespace {

QString freshId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The starting values of one pen tool, in the order in which applyPenDefaults passes them on.
struct PenDefaults {
  EBrushType brush;
  qint64 opacity;
  double pressureFactor;
  double speedFactor;
  double width;
};

constexpr PenDefaults penDefaults{EBrushType::pen, 255, 0.6, 0.75, 0.5};
constexpr PenDefaults ballPointPenDefaults{EBrushType::ballPoitPen, 255, 0.7, 0, 0.5};
constexpr PenDefaults markerDefaults{EBrushType::marker, 127, 0.5, 0, 5};

void applyPenDefaults(PathSetting& setting, const PenDefaults& d) {
  setting.applyDefaults(d.brush, d.opacity, d.pressureFactor, d.speedFactor, d.width);
}

// The ids are fixed, not fresh, so a stored selectedPenBoxId that names a factory pen still
// matches after the defaults are built again. The widths are 0.8 and 0.4, not the digits that end
// the ids.
std::vector<PenBoxPen> factoryPens() {
  const auto factoryPen = [](const char* id, QRgb color, double width) {
    return PenBoxPen{id, DrawToolType::pen, color, width, 255, 0.6, 0.75, 0.4, EBrushType::pen};
  };
  return {factoryPen("factory_pen_red_5", 0xFFF44336, 0.8), factoryPen("factory_pen_red_2", 0xFFF44336, 0.4),
          factoryPen("factory_pen_blue_5", 0xFF2196F3, 0.8), factoryPen("factory_pen_blue_2", 0xFF2196F3, 0.4)};
}

// Only the marker has a width range of its own; any other tool is held to the regular pen range.
double clampWidthOfTool(DrawToolType tool, double width) {
  return tool == DrawToolType::marker ? DrawingUnitConverter::clampMarkerWidth(width)
                                      : DrawingUnitConverter::clampRegularPenWidth(width);
}

// Rounds first and clamps after: 49.6 becomes 50 and 130 becomes 100. The setter and the loader
// both use it, so the stored value is a whole number from 0 to 100.
double wholeSensitivity(double sensitivity) { return std::clamp(std::round(sensitivity), 0.0, 100.0); }

}  // namespace

QCoro::Task<void> DrawController::setCurrentToolAsync(DrawToolType tool, bool clearSelectedPenBox) {
  // Holds the controller until the coroutine ends, as the caller may let go of it while the save
  // is suspended. The other coroutines here do the same.
  auto self = shared_from_this();
  bool changed = false;
  if (clearSelectedPenBox && selectedPenBoxId.value()) changed = selectedPenBoxId.set(std::nullopt);
  // set comes first in the expression: with changed on the left, a cleared pen would short-circuit
  // the test and the tool would never be switched.
  changed = currentTool.set(tool) || changed;
  if (changed) co_await saveSettingsAsync();
}

QCoro::Task<void> DrawController::setDrawModeAsync(DrawMode mode) {
  auto self = shared_from_this();
  if (drawMode.set(mode)) co_await saveSettingsAsync();
}

QCoro::Task<void> DrawController::setAutoSwitchToEraserAsync(bool enabled) {
  auto self = shared_from_this();
  if (autoSwitchToEraser.set(enabled)) co_await saveSettingsAsync();
}

QCoro::Task<void> DrawController::setPressureEraserSensitivityAsync(double sensitivity) {
  auto self = shared_from_this();
  if (eraserSetting.pressureEraserSensitivity.set(wholeSensitivity(sensitivity))) co_await saveSettingsAsync();
}

// Only pen, ball-point pen and marker have a PathSetting. Callers must expect the exception for
// any other tool, or rule it out beforehand as selectPenBoxPenAsync does for pencil and eraser.
PathSetting& DrawController::getPathSettingByTool(DrawToolType tool) {
  switch (tool) {
    case DrawToolType::pen:
      return penSetting;
    case DrawToolType::ballPointPen:
      return ballPointPenSetting;
    case DrawToolType::marker:
      return markerSetting;
    default:
      throw std::invalid_argument(
          (QStringLiteral("工具 ") + drawToolTypeText(tool) + QStringLiteral(" 没有 PathSetting")).toStdString());
  }
}

QCoro::Task<void> DrawController::selectPenBoxPenAsync(QString penId) {
  auto self = shared_from_this();
  const auto& pens = penBoxPens.value();
  const auto pen = std::find_if(pens.begin(), pens.end(), [&](const PenBoxPen& p) { return p.id == penId; });
  if (pen == pens.end()) throw std::invalid_argument(("笔盒中没有这支笔: " + penId).toStdString());
  // Copied out of the list, so the steps below do not depend on the list's storage staying as it
  // is.
  const PenBoxPen chosen = *pen;
  // A pencil or eraser pen has no pen settings to copy; it only selects its tool.
  if (chosen.toolType != DrawToolType::pencil && chosen.toolType != DrawToolType::eraser) {
    // Runs before the tool and the selection are set: if the tool has no PathSetting, the
    // exception leaves both as they were.
    getPathSettingByTool(chosen.toolType).applyPenBoxPen(chosen);
  }
  currentTool.set(chosen.toolType);
  selectedPenBoxId.set(penId);
  co_await saveSettingsAsync();
}

QCoro::Task<void> DrawController::clearSelectedPenBoxAsync() {
  auto self = shared_from_this();
  if (selectedPenBoxId.set(std::nullopt)) co_await saveSettingsAsync();
}

QCoro::Task<PenBoxPen> DrawController::addCurrentToolToPenBoxAsync(DrawToolType tool) {
  auto self = shared_from_this();
  // Throws for a tool without a PathSetting, before the box, the selection or the tool has
  // changed.
  const PenBoxPen pen = PenBoxPen::fromPathSetting(freshId(), getPathSettingByTool(tool), tool);
  auto pens = penBoxPens.value();
  pens.push_back(pen);
  penBoxPens.set(std::move(pens));
  selectedPenBoxId.set(pen.id);
  currentTool.set(tool);
  // saveSettingsAsync logs a failure and does not pass it on, so the new pen is returned and stays
  // in memory even when the write failed.
  co_await saveSettingsAsync();
  co_return pen;
}

QCoro::Task<void> DrawController::removePenBoxPenAsync(QString penId) {
  auto self = shared_from_this();
  auto pens = penBoxPens.value();
  std::erase_if(pens, [&](const PenBoxPen& pen) { return pen.id == penId; });
  penBoxPens.set(std::move(pens));
  // The selection must not outlive its pen. With nothing selected, the empty optional equals no id
  // and the test is false.
  if (selectedPenBoxId.value() == penId) selectedPenBoxId.set(std::nullopt);
  co_await saveSettingsAsync();
}

QCoro::Task<void> DrawController::reorderPenBoxPensAsync(int oldIndex, int newIndex) {
  auto self = shared_from_this();
  auto pens = penBoxPens.value();
  const int count = static_cast<int>(pens.size());
  if (oldIndex < 0 || oldIndex >= count) co_return;
  // newIndex is a gap counted before the pen is taken out, so a move to the right shifts by one.
  // With A, B, C, D, moving 0 to 3 becomes 0 to 2 and gives B, C, A, D. An index equal to the
  // count means the end, and oldIndex + 1 means no move.
  if (newIndex > oldIndex) --newIndex;
  if (newIndex < 0 || newIndex >= count || newIndex == oldIndex) co_return;
  PenBoxPen moved = pens[oldIndex];
  pens.erase(pens.begin() + oldIndex);
  pens.insert(pens.begin() + newIndex, std::move(moved));
  penBoxPens.set(std::move(pens));
  co_await saveSettingsAsync();
}

QCoro::Task<void> DrawController::selectPaletteSlotAsync(PathSetting& setting, int slot,
                                                         std::optional<QString> penBoxPenId) {
  auto self = shared_from_this();
  setting.selectPaletteIndex(slot);
  co_await persistPathSettingAsync(setting, std::move(penBoxPenId));
}

QCoro::Task<void> DrawController::replacePaletteSlotColorAsync(PathSetting& setting, int slot, QRgb color,
                                                               std::optional<QString> penBoxPenId) {
  auto self = shared_from_this();
  setting.replacePaletteColor(slot, color);
  co_await persistPathSettingAsync(setting, std::move(penBoxPenId));
}

QCoro::Task<void> DrawController::persistPathSettingAsync(PathSetting& setting, std::optional<QString> penBoxPenId) {
  auto self = shared_from_this();
  // Comes before the save, so that the palette written to the row already includes the current
  // colour.
  setting.ensurePaletteContainsCurrentColor();
  // With an id, the tool's current values are also copied into that pen of the box. If no pen has
  // the id, the box keeps its contents and the settings are saved all the same.
  if (penBoxPenId) {
    auto pens = penBoxPens.value();
    for (auto& pen : pens) {
      if (pen.id != *penBoxPenId) continue;
      pen = pen.copyWith({.strokeWidth = setting.strokeWidth.value(),
                          .color = setting.color.value(),
                          .opacity = setting.opacity.value(),
                          .penPressureFactor = setting.penPressureFactor.value(),
                          .penSpeedFactor = setting.penSpeedFactor.value(),
                          .traceCalmness = setting.traceCalmness.value(),
                          .brushType = setting.brushType});
    }
    penBoxPens.set(std::move(pens));
  }
  co_await saveSettingsAsync();
}

// A slider drag asks for a write per movement; the latest values win and
// the writes stay in order, without one row per movement.
QCoro::Task<void> DrawController::saveSettingsAsync() {
  auto self = shared_from_this();
  // Numbered before waiting for the lock, so that a write already queued ahead can cover this
  // change as well.
  const quint64 change = ++_settingsChanges;
  const tk::AsyncMutex::Lock turn = co_await _settingsWrites.lock();
  // Calls 2 and 3 arrive while 1 is being written. Call 2 then gets the lock, writes the state as
  // of change 3 and sets _settingsWritten to 3; call 3 finds 3 >= 3 and returns without a write.
  if (_settingsWritten >= change) co_return;
  // Taken right before the settings are read, with no suspension between the two. A change made
  // during the write gets a higher number and so still causes a write of its own.
  const quint64 carried = _settingsChanges;
  std::exception_ptr failure;
  try {
    const ModuleSetting row(freshId(), settingsModuleName, tk::json::dump(_getCurrentSettingsMap()));
    // The repository logs a refused write itself.
    if (co_await _moduleSettingRepos->saveByModuleNameAsync(row)) _settingsWritten = carried;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) qWarning().noquote() << QStringLiteral("保存绘图设置失败: ") + tk::ErrorRouter::describe(failure);
}

QCoro::Task<void> DrawController::settingsLoadedAsync() {
  // Returns at once when no load is held.
  if (_settingsLoad) co_await *_settingsLoad;
}

QCoro::Task<void> DrawController::_loadSettingAsync() {
  auto self = shared_from_this();
  std::exception_ptr failure;
  bool save = false;
  try {
    const auto row = co_await _moduleSettingRepos->getByModuleNameAsync(settingsModuleName);
    // No row or an empty one is a first start: the defaults are taken and also stored.
    if (!row || row->settingsData.isEmpty()) {
      _setDefaultSettings();
      save = true;
    } else {
      const tk::Json document = tk::json::parse(row->settingsData);
      if (!document.is_object()) throw tk::JsonError("绘图设置不是 JSON 对象");
      save = _applySettingsFromMap(document);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qWarning().noquote() << QStringLiteral("加载绘图设置失败: ") + tk::ErrorRouter::describe(failure);
    // Also wipes out what a document that failed halfway had already applied. The return skips the
    // save, so this load leaves the stored row as it is, and the defaults live in memory until
    // some later change is saved.
    _setDefaultSettings();
    co_return;
  }
  if (save) co_await saveSettingsAsync();
}

// Sets values in memory only; storing them is up to the caller. _applySettingsFromMap also starts
// from here, so what a document lacks keeps its default.
void DrawController::_setDefaultSettings() {
  currentTool.set(DrawToolType::pen);
  drawMode.set(DrawMode::stylus);
  autoSwitchToEraser.set(true);
  applyPenDefaults(penSetting, penDefaults);
  applyPenDefaults(ballPointPenSetting, ballPointPenDefaults);
  applyPenDefaults(markerSetting, markerDefaults);
  eraserSetting.eraserMode.set(EraserMode::partial);
  eraserSetting.eraserRadius.set(5);
  eraserSetting.pressureEraserSensitivity.set(50);
  eraserSetting.eraseHandwriting.set(true);
  eraserSetting.eraseBeautifiedGlyph.set(true);
  eraserSetting.eraseTape.set(true);
  penBoxPens.set(factoryPens());
  selectedPenBoxId.set(std::nullopt);
}

// Loads a stored document over the defaults. Returns true when its widths were in the old unit,
// which tells the caller to save, so that the row is rewritten with unitVersion 1 and not
// converted again at the next start.
bool DrawController::_applySettingsFromMap(const tk::Json& document) {
  _setDefaultSettings();
  // A document without unitVersion counts as version 0 and is therefore legacy.
  const bool legacy = integerOr(document, "unitVersion", 0) < 1;
  const auto tool = indexAt(document, "currentTool", drawToolTypeCount);
  // A number is cast to the enum only if indexAt returned one; otherwise the tool is the pen.
  currentTool.set(tool ? static_cast<DrawToolType>(*tool) : DrawToolType::pen);
  const auto mode = indexAt(document, "drawMode", 2);
  drawMode.set(mode ? static_cast<DrawMode>(*mode) : DrawMode::stylus);
  autoSwitchToEraser.set(flagOr(document, "autoSwitchToEraser", true));

  // The setting is held by reference, so the loop writes to the controller's own members. The tool
  // is there to choose the width range.
  const struct {
    const char* key;
    PathSetting& setting;
    EBrushType brush;
    DrawToolType tool;
  } pens[] = {{"penSetting", penSetting, EBrushType::pen, DrawToolType::pen},
              {"ballPointPenSetting", ballPointPenSetting, EBrushType::ballPoitPen, DrawToolType::ballPointPen},
              {"markerSetting", markerSetting, EBrushType::marker, DrawToolType::marker}};
  for (const auto& pen : pens) {
    const auto map = document.find(pen.key);
    if (map == document.end() || !map->is_object()) continue;
    pen.setting.applyFromMap(*map, pen.brush);
    // Converts before clamping, because the limits apply to the new unit. A legacy width of 10
    // becomes about 3.53 and is clamped after that.
    pen.setting.strokeWidth.set(
        clampWidthOfTool(pen.tool, _migratePdfSettingWidth(legacy, pen.setting.strokeWidth.value())));
  }

  if (const auto eraser = document.find("eraserSetting"); eraser != document.end() && eraser->is_object()) {
    _applyEraserSettingFromMap(*eraser, legacy);
  }
  // The limit for radii that needed no conversion, which _applyEraserSettingFromMap stores as
  // read.
  eraserSetting.eraserRadius.set(DrawingUnitConverter::clampEraserWidth(eraserSetting.eraserRadius.value()));

  // A stored array replaces the factory pens even when it is empty, so a box the user emptied
  // stays empty. Without the key, the factory pens remain.
  if (const auto box = document.find("penBoxPens"); box != document.end() && box->is_array()) {
    std::vector<PenBoxPen> loaded;
    for (const auto& entry : *box) {
      if (!entry.is_object()) continue;
      const PenBoxPen pen = PenBoxPen::fromMap(entry);
      loaded.push_back(pen.copyWith(
          {.strokeWidth = clampWidthOfTool(pen.toolType, _migratePdfSettingWidth(legacy, pen.strokeWidth))}));
    }
    penBoxPens.set(std::move(loaded));
  }

  // Must follow the loading of the box, since the id is checked against it. An id without a pen is
  // dropped and the selection stays empty, as the defaults left it.
  if (const auto selected = document.find("selectedPenBoxId"); selected != document.end()) {
    const QString id = tk::json::textForm(*selected);
    const auto& box = penBoxPens.value();
    if (std::any_of(box.begin(), box.end(), [&](const PenBoxPen& pen) { return pen.id == id; })) {
      selectedPenBoxId.set(id);
    }
  }
  return legacy;
}

void DrawController::_applyEraserSettingFromMap(const tk::Json& map, bool legacy) {
  const auto mode = indexAt(map, "eraserMode", 2);
  eraserSetting.eraserMode.set(mode ? static_cast<EraserMode>(*mode) : EraserMode::partial);
  const double radius = realOr(map, "eraserRadius", 5);
  // A legacy radius of 20 becomes about 7.06 before the clamp.
  eraserSetting.eraserRadius.set(legacy ? DrawingUnitConverter::clampEraserWidth(radius * 25.4 / 72) : radius);
  eraserSetting.pressureEraserSensitivity.set(wholeSensitivity(realOr(map, "pressureEraserSensitivity", 50)));
  eraserSetting.eraseHandwriting.set(flagOr(map, "eraseHandwriting", true));
  eraserSetting.eraseBeautifiedGlyph.set(flagOr(map, "eraseBeautifiedGlyph", true));
  eraserSetting.eraseTape.set(flagOr(map, "eraseTape", true));
}

// Must be applied just once to a stored value: 72 becomes 25.4, and a second pass would shrink it
// again to about 8.96.
double DrawController::_migratePdfSettingWidth(bool legacy, double width) { return legacy ? width * 25.4 / 72 : width; }

// The counterpart of _applySettingsFromMap: the keys must match the ones read there. The enums are
// stored as numbers, so reordering their enumerators would change the meaning of rows already
// written.
tk::Json DrawController::_getCurrentSettingsMap() {
  tk::Json box = tk::Json::array();
  for (const auto& pen : penBoxPens.value()) box.push_back(pen.toMap());
  const auto& selected = selectedPenBoxId.value();
  // Marks the widths as being in the current unit; without it, the next load would convert them
  // again.
  return tk::Json{{"unitVersion", 1},
                  {"currentTool", static_cast<int>(currentTool.value())},
                  {"drawMode", static_cast<int>(drawMode.value())},
                  {"autoSwitchToEraser", autoSwitchToEraser.value()},
                  {"penSetting", penSetting.toMap()},
                  {"ballPointPenSetting", ballPointPenSetting.toMap()},
                  {"markerSetting", markerSetting.toMap()},
                  {"eraserSetting", _getEraserSettingMap()},
                  {"penBoxPens", box},
                  {"selectedPenBoxId", selected ? tk::Json(selected->toStdString()) : tk::Json()}};
}

// Uses the keys that _applyEraserSettingFromMap reads. The radius goes out unconverted, which the
// unitVersion of the enclosing document accounts for.
tk::Json DrawController::_getEraserSettingMap() const {
  return tk::Json{{"eraserMode", static_cast<int>(eraserSetting.eraserMode.value())},
                  {"eraserRadius", eraserSetting.eraserRadius.value()},
                  {"pressureEraserSensitivity", eraserSetting.pressureEraserSensitivity.value()},
                  {"eraseHandwriting", eraserSetting.eraseHandwriting.value()},
                  {"eraseBeautifiedGlyph", eraserSetting.eraseBeautifiedGlyph.value()},
                  {"eraseTape", eraserSetting.eraseTape.value()}};
}
