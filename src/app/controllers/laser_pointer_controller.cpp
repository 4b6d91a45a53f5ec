/*
 * Holds the laser pointer's settings in observable values and moves them to and from one stored
 * JSON document. onInit starts the load, which settingsLoadedAsync lets others wait for; loaded
 * values pass through applyFromMap, which limits them to their ranges. Changes go the other way: a
 * setter updates memory, then toMap builds the whole document for saving. The palette object works
 * on the same colour, palette and index values that observers see.
 */
#include "controllers/laser_pointer_controller.h"

#include "controllers/draw_settings_json.h"

#include <algorithm>

using namespace draw_settings_json;

namespace {
constexpr double minWidth = 0.25;
constexpr double maxWidth = 15;
constexpr double minSeconds = 1;
constexpr double maxSeconds = 10;
// Bounds the stored mode number before it is cast, so it has to grow with LaserPointerMode.
constexpr int modeCount = 2;
}  // namespace

// The entry at defaultSelectedIndex, 1, equals defaultColor, 0xFF3363FF; keep the three in step,
// since applyDefaults takes the colour from this list.
const PaletteColors LaserPointerController::defaultPaletteColors = {0xFFFF3328, 0xFF3363FF, 0xFF00E81F, 0xFFB629F4,
                                                                    0xFF18D6D8};

LaserPointerController::LaserPointerController(std::shared_ptr<ModuleSettingRepos> repos)
    : _document(settingsModuleName, {QStringLiteral("加载激光笔设置失败: "), QStringLiteral("保存激光笔设置失败: ")},
                std::move(repos)) {}

void LaserPointerController::onInit() { _settingsLoad.emplace(_loadSettingsAsync()); }

QCoro::Task<void> LaserPointerController::settingsLoadedAsync() {
  const auto self = shared_from_this();
  if (!_settingsLoad) co_return;
  // Awaits a copy in this frame, so a second onInit, which replaces the member, does not destroy
  // the task being waited on.
  const tk::SharedTask<void> load = *_settingsLoad;
  co_await load;
}

QCoro::Task<void> LaserPointerController::_loadSettingsAsync() {
  const auto self = shared_from_this();
  const bool save = co_await _document.loadAsync(
      [this](const tk::Json& document) {
        applyFromMap(document);
        return false;
      },
      [this] { applyDefaults(); });
  if (save) co_await saveSettingsAsync();
}

void LaserPointerController::applyFromMap(const tk::Json& map) {
  const auto storedMode = indexAt(map, "mode", modeCount);
  mode.set(storedMode ? static_cast<LaserPointerMode>(*storedMode) : LaserPointerMode::line);
  // Out-of-range numbers are pulled in, not rejected: a stored width of 40 becomes 15.
  strokeWidth.set(std::clamp(realOr(map, "strokeWidth", 0.75), minWidth, maxWidth));
  durationSeconds.set(std::clamp(realOr(map, "durationSeconds", 2), minSeconds, maxSeconds));
  color.set(colorOr(map, "color", defaultColor));
  _palette.applyFromMap(map, defaultColor, defaultSelectedIndex);
}

void LaserPointerController::applyDefaults() {
  mode.set(LaserPointerMode::line);
  strokeWidth.set(0.75);
  durationSeconds.set(2);
  paletteColors.set(defaultPaletteColors);
  selectedPaletteIndex.set(defaultSelectedIndex);
  color.set(defaultPaletteColors[defaultSelectedIndex]);
}

tk::Json LaserPointerController::toMap() {
  // Has to come before the values are read, because it may change the palette; this is also why
  // toMap is not const.
  _palette.ensureContainsCurrentColor();
  return tk::Json{{"mode", static_cast<int>(mode.value())},
                  {"strokeWidth", strokeWidth.value()},
                  {"durationSeconds", durationSeconds.value()},
                  {"color", color.value()},
                  {"paletteColors", _palette.colorsJson()},
                  {"selectedPaletteIndex", selectedPaletteIndex.value()}};
}

QCoro::Task<void> LaserPointerController::saveSettingsAsync() {
  const auto self = shared_from_this();
  co_await _document.saveAsync(toMap());
}

QCoro::Task<void> LaserPointerController::setModeAsync(LaserPointerMode newMode) {
  const auto self = shared_from_this();
  if (mode.set(newMode)) co_await saveSettingsAsync();
}

void LaserPointerController::setStrokeWidth(double width) { strokeWidth.set(std::clamp(width, minWidth, maxWidth)); }

// Saves even when the width is unchanged: a slider has already put the final value in memory
// through the plain setter, so a test for change would skip the save.
QCoro::Task<void> LaserPointerController::setStrokeWidthAsync(double width) {
  const auto self = shared_from_this();
  setStrokeWidth(width);
  co_await saveSettingsAsync();
}

void LaserPointerController::setDurationSeconds(double seconds) {
  durationSeconds.set(std::clamp(seconds, minSeconds, maxSeconds));
}

QCoro::Task<void> LaserPointerController::setDurationSecondsAsync(double seconds) {
  const auto self = shared_from_this();
  setDurationSeconds(seconds);
  co_await saveSettingsAsync();
}

QCoro::Task<void> LaserPointerController::selectPaletteSlotAsync(int index) {
  const auto self = shared_from_this();
  _palette.select(index);
  co_await saveSettingsAsync();
}

QCoro::Task<void> LaserPointerController::replacePaletteSlotColorAsync(int index, QRgb newColor) {
  const auto self = shared_from_this();
  _palette.replace(index, newColor);
  co_await saveSettingsAsync();
}
