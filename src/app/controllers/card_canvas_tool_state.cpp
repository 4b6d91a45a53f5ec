/*
 * Holds the live tool settings of the card canvases as observable values and carries them to and
 * from one JSON document. Loading resets everything to defaults, then overlays what the document
 * holds. Saving goes through a chain in which at most one write waits behind the running one; the
 * settings are read only when that write begins, so changes made meanwhile are included. The tool
 * setters change memory only, and the caller asks for the save.
 */
#include "controllers/card_canvas_tool_state.h"

#include "controllers/draw_settings_json.h"
#include "toolkit/async/error_router.h"
#include "utils/drawing_unit_converter.h"

#include <QDebug>
#include <QTimer>

#include <QCoroTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace draw_settings_json;

namespace {

// These bound the stored indexes before the cast to the enum, so they must grow with the enum, or
// a newly added last value would be read back as the fallback.
constexpr int cardCanvasToolCount = 10;
constexpr int cardTextureStyleCount = 5;
constexpr int cardTapeCategoryCount = 3;

// Null or absent stays empty; an integer in range is that tool; anything
// else falls back to the pen.
std::optional<InfiniteCanvasToolType> nullableCanvasToolAt(const tk::Json& map, std::string_view key) {
  const auto found = map.find(key);
  if (found == map.end() || found->is_null()) return std::nullopt;
  const auto index = indexAt(map, key, cardCanvasToolCount);
  return index ? static_cast<InfiniteCanvasToolType>(*index) : InfiniteCanvasToolType::pen;
}

// The pointer leads into the map and lives no longer than it does. Null, for a missing key or
// another type, lets the caller keep the defaults already set.
const tk::Json* objectAt(const tk::Json& map, std::string_view key) {
  const auto found = map.find(key);
  return found != map.end() && found->is_object() ? &*found : nullptr;
}

// Numeric entries only, each read as an integer ARGB colour.
PaletteColors numericColorsOf(const tk::Json& list) {
  PaletteColors colors;
  for (const auto& entry : list) {
    if (entry.is_number_integer() || entry.is_number_unsigned()) {
      // Opaque colours exceed a signed 32-bit integer: 0xFF3363FF is 4281558015. Reading 64 bits
      // and narrowing keeps the low 32, so the same colour stored as -13409281 gives the same
      // result.
      colors.push_back(static_cast<QRgb>(entry.get<qint64>()));
    } else if (entry.is_number_float()) {
      // The step through qint64 drops the fraction and keeps a negative number defined, which a
      // direct cast from double to an unsigned type would not.
      colors.push_back(static_cast<QRgb>(static_cast<qint64>(entry.get<double>())));
    }
  }
  return colors;
}

}  // namespace

CardCanvasToolState::CardCanvasToolState(std::shared_ptr<ModuleSettingRepos> repos)
    : _document(settingsModuleName,
                {QStringLiteral("加载卡片画布工具设置失败: "), QStringLiteral("保存卡片画布工具设置失败: ")},
                std::move(repos)) {
  setDefaultSettings();
}

// Also the base on which applySettingsFromMap lays a document, so a new setting needs its default
// here, or a document without its section would leave the old value.
void CardCanvasToolState::setDefaultSettings() {
  currentTool.set(InfiniteCanvasToolType::pen);
  currentDrawTool.set(DrawToolType::pen);
  autoSwitchToEraser.set(true);
  penSetting.applyDefaults(EBrushType::pen, 255, 0.55, 0.3, 0.5);
  ballPointPenSetting.applyDefaults(EBrushType::ballPoitPen, 255, 0.7, 0, 0.5);
  markerSetting.applyDefaults(EBrushType::marker, 127, 0.5, 0, 5);
  eraserSetting.eraserMode.set(EraserMode::partial);
  eraserSetting.eraserRadius.set(5.0);
  eraserSetting.pressureEraserSensitivity.set(50.0);
  eraserSetting.eraseHandwriting.set(true);
  eraserSetting.eraseBeautifiedGlyph.set(true);
  eraserSetting.eraseTape.set(true);
  for (auto* flag : {&lassoSelectText, &lassoSelectPicture, &lassoSelectHandwriting, &lassoSelectTape}) flag->set(true);
  tape.applyDefaults();
  laserMode.set(LaserPointerMode::line);
  laserStrokeWidth.set(0.75);
  laserDurationSeconds.set(2.0);
  laserColor.set(defaultLaserColor);
}

QCoro::Task<void> CardCanvasToolState::loadSettingsAsync() {
  const auto self = shared_from_this();
  const bool save = co_await _document.loadAsync(
      [this](const tk::Json& document) {
        applySettingsFromMap(document);
        // A document without unitVersion reads as 0, and 0 < 1 asks for a rewrite; the saved map
        // carries 1, so the next load does not ask again.
        return integerOr(document, "unitVersion", 0) < 1;
      },
      [this] { setDefaultSettings(); });
  if (save) co_await saveSettingsAsync();
}

void CardCanvasToolState::applySettingsFromMap(const tk::Json& map) {
  // Sections that are missing or not objects are skipped below, so without this reset they would
  // keep the values applied before.
  setDefaultSettings();
  const auto drawTool = indexAt(map, "currentDrawTool", drawToolTypeCount);
  currentDrawTool.set(drawTool ? static_cast<DrawToolType>(*drawTool) : DrawToolType::pen);
  // Set straight from its own key rather than through setDrawTool, which would overwrite a stored
  // none or a tool without a draw counterpart.
  currentTool.set(nullableCanvasToolAt(map, "currentTool"));
  autoSwitchToEraser.set(flagOr(map, "autoSwitchToEraser", true));
  _applyPathSettingFromMap(penSetting, map, "penSetting", EBrushType::pen);
  _applyPathSettingFromMap(ballPointPenSetting, map, "ballPointPenSetting", EBrushType::ballPoitPen);
  _applyPathSettingFromMap(markerSetting, map, "markerSetting", EBrushType::marker);
  if (const tk::Json* eraser = objectAt(map, "eraserSetting")) _applyEraserSettingFromMap(*eraser);
  if (const tk::Json* lasso = objectAt(map, "lassoSetting")) _applyLassoSettingFromMap(*lasso);
  if (const tk::Json* tapeMap = objectAt(map, "tapeSetting")) _applyTapeSettingFromMap(*tapeMap);
  if (const tk::Json* laser = objectAt(map, "laserSetting")) _applyLaserSettingFromMap(*laser);
}

void CardCanvasToolState::_applyPathSettingFromMap(PathSetting& setting, const tk::Json& map, std::string_view key,
                                                   EBrushType brush) {
  const tk::Json* stored = objectAt(map, key);
  if (!stored) return;
  setting.applyFromMap(*stored, brush);
  const double width = setting.strokeWidth.value();
  setting.strokeWidth.set(brush == EBrushType::marker ? DrawingUnitConverter::clampMarkerWidth(width)
                                                      : DrawingUnitConverter::clampRegularPenWidth(width));
}

void CardCanvasToolState::_applyEraserSettingFromMap(const tk::Json& map) {
  const auto mode = indexAt(map, "eraserMode", 2);
  eraserSetting.eraserMode.set(mode ? static_cast<EraserMode>(*mode) : EraserMode::partial);
  eraserSetting.eraserRadius.set(DrawingUnitConverter::clampEraserWidth(realOr(map, "eraserRadius", 5)));
  // Rounded before clamping: 49.6 becomes 50 and 130 becomes 100.
  eraserSetting.pressureEraserSensitivity.set(
      std::clamp<double>(std::round(realOr(map, "pressureEraserSensitivity", 50)), 0, 100));
  eraserSetting.eraseHandwriting.set(flagOr(map, "eraseHandwriting", true));
  eraserSetting.eraseBeautifiedGlyph.set(flagOr(map, "eraseBeautifiedGlyph", true));
  eraserSetting.eraseTape.set(flagOr(map, "eraseTape", true));
}

void CardCanvasToolState::_applyLassoSettingFromMap(const tk::Json& map) {
  lassoSelectText.set(flagOr(map, "selectText", true));
  lassoSelectPicture.set(flagOr(map, "selectPicture", true));
  lassoSelectHandwriting.set(flagOr(map, "selectHandwriting", true));
  lassoSelectTape.set(flagOr(map, "selectTape", true));
}

void CardCanvasToolState::_applyTapeSettingFromMap(const tk::Json& map) {
  tape.currentTapeWidth.set(DrawingUnitConverter::clampTapeWidth(realOr(map, "tapeWidth", 5)));
  const auto category = indexAt(map, "styleCategory", cardTapeCategoryCount);
  tape.currentStyleCategory.set(category ? static_cast<TapeStyleCategory>(*category) : TapeStyleCategory::pattern);
  tape.currentTapeColor.set(colorOr(map, "tapeColor", TapeSettings::defaultColor));
  if (const auto palette = map.find("paletteColors"); palette != map.end() && palette->is_array()) {
    tape.paletteColors.set(TapeSettings::defaultPaletteColors);
    tape.resetPaletteColors(numericColorsOf(*palette));
  }
  // The index is limited by the palette just loaded, so the palette must come first: with six
  // colours a stored 9 becomes 5. The size is made signed before 1 is taken off, and std::clamp
  // needs at least one colour.
  const qint64 selected = integerOr(map, "selectedPaletteIndex", 0);
  tape.selectedPaletteIndex.set(
      static_cast<int>(std::clamp<qint64>(selected, 0, qint64(tape.paletteColors.value().size()) - 1)));
  const auto pattern = indexAt(map, "patternStyle", cardTextureStyleCount);
  const auto patternStyle = pattern ? static_cast<ETextureStyle>(*pattern) : ETextureStyle::type1;
  // An index in range may still name a look that is not a pattern; it then falls back to type1.
  tape.currentPatternStyle.set(TapeSettings::isPattern(patternStyle) ? patternStyle : ETextureStyle::type1);
  const auto mode = indexAt(map, "drawMode", 2);
  tape.currentDrawMode.set(mode ? static_cast<TapeDrawMode>(*mode) : TapeDrawMode::line);
  tape.ensurePaletteContainsCurrentColor();
  // The stored tapeStyle is not read back; the current style is left to this call, which therefore
  // comes after category, colour, palette and pattern are in place.
  tape.syncCurrentStyleFromCategory();
}

void CardCanvasToolState::_applyLaserSettingFromMap(const tk::Json& map) {
  const auto mode = indexAt(map, "mode", 2);
  laserMode.set(mode ? static_cast<LaserPointerMode>(*mode) : LaserPointerMode::line);
  laserStrokeWidth.set(std::clamp(realOr(map, "strokeWidth", 0.75), 0.25, 15.0));
  laserDurationSeconds.set(std::clamp(realOr(map, "durationSeconds", 2), 1.0, 10.0));
  laserColor.set(colorOr(map, "color", defaultLaserColor));
}

// The keys must match those the _apply methods look up, or a setting would be saved and then
// silently come back as its default.
tk::Json CardCanvasToolState::currentSettingsMap() {
  const auto& tool = currentTool.value();
  tk::Json eraser{{"eraserMode", static_cast<int>(eraserSetting.eraserMode.value())},
                  {"eraserRadius", eraserSetting.eraserRadius.value()},
                  {"pressureEraserSensitivity", eraserSetting.pressureEraserSensitivity.value()},
                  {"eraseHandwriting", eraserSetting.eraseHandwriting.value()},
                  {"eraseBeautifiedGlyph", eraserSetting.eraseBeautifiedGlyph.value()},
                  {"eraseTape", eraserSetting.eraseTape.value()}};
  tk::Json lasso{{"selectText", lassoSelectText.value()},
                 {"selectPicture", lassoSelectPicture.value()},
                 {"selectHandwriting", lassoSelectHandwriting.value()},
                 {"selectTape", lassoSelectTape.value()}};
  tk::Json palette = tk::Json::array();
  for (QRgb color : tape.paletteColors.value()) palette.push_back(color);
  tk::Json tapeMap{{"tapeWidth", tape.currentTapeWidth.value()},
                   {"tapeStyle", static_cast<int>(tape.currentTapeStyle.value())},
                   {"styleCategory", static_cast<int>(tape.currentStyleCategory.value())},
                   {"tapeColor", tape.currentTapeColor.value()},
                   {"paletteColors", palette},
                   {"selectedPaletteIndex", tape.selectedPaletteIndex.value()},
                   {"patternStyle", static_cast<int>(tape.currentPatternStyle.value())},
                   {"drawMode", static_cast<int>(tape.currentDrawMode.value())}};
  tk::Json laser{{"mode", static_cast<int>(laserMode.value())},
                 {"strokeWidth", laserStrokeWidth.value()},
                 {"durationSeconds", laserDurationSeconds.value()},
                 {"color", laserColor.value()}};
  // A null currentTool stands for none and is read back as such, while an out-of-range number
  // would come back as the pen.
  return tk::Json{{"version", 1},
                  {"unitVersion", 1},
                  {"currentTool", tool ? tk::Json(static_cast<int>(*tool)) : tk::Json()},
                  {"currentDrawTool", static_cast<int>(currentDrawTool.value())},
                  {"autoSwitchToEraser", autoSwitchToEraser.value()},
                  {"penSetting", penSetting.toMap()},
                  {"ballPointPenSetting", ballPointPenSetting.toMap()},
                  {"markerSetting", markerSetting.toMap()},
                  {"eraserSetting", eraser},
                  {"lassoSetting", lasso},
                  {"tapeSetting", tapeMap},
                  {"laserSetting", laser}};
}

tk::SharedTask<void> CardCanvasToolState::saveSettingsAsync() {
  if (_saveWaiting && _saveTail) return *_saveTail;
  // Set before the chain is started: a QCoro task runs at once up to its first wait, and with
  // nothing to wait for it clears the flag before emplace returns. Set afterwards, the flag would
  // stay true and later saves would join a write already begun.
  _saveWaiting = true;
  _saveTail.emplace(_chainSaveAsync(_saveTail));
  return *_saveTail;
}

QCoro::Task<void> CardCanvasToolState::_chainSaveAsync(std::optional<tk::SharedTask<void>> previous) {
  const auto self = shared_from_this();
  if (previous) {
    std::exception_ptr failure;
    try {
      co_await *previous;
    } catch (...) {
      failure = std::current_exception();
    }
    // An earlier failure is logged and passed over, so that this write still runs.
    if (failure) qWarning().noquote() << QStringLiteral("等待卡片画布工具设置保存失败: ") + tk::ErrorRouter::describe(failure);
  }
  // The timer is invalid until the first write, which therefore goes at once. If the last write
  // began 100 ms ago, this one sleeps about 150 ms; after 250 ms or more it does not sleep.
  if (_lastWrite.isValid() && _lastWrite.elapsed() < minimumWriteSpacingMs) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(minimumWriteSpacingMs - _lastWrite.elapsed()));
  }
  // Cleared right before the settings are read, with no wait in between. A save asked for from
  // here on starts a new write; if the flag were cleared later, that save could join this one and
  // its change would be missing from what is written.
  _saveWaiting = false;
  co_await _writeCurrentSettingsAsync();
}

QCoro::Task<void> CardCanvasToolState::_writeCurrentSettingsAsync() {
  _lastWrite.start();
  ++_writesStarted;
  co_await _document.saveAsync(currentSettingsMap());
}

// The pencil shares the canvas pen but stays the draw tool, so currentTool alone does not tell the
// two apart.
void CardCanvasToolState::setDrawTool(DrawToolType tool) {
  currentDrawTool.set(tool);
  switch (tool) {
    case DrawToolType::pen:
    case DrawToolType::pencil:
      currentTool.set(InfiniteCanvasToolType::pen);
      break;
    case DrawToolType::ballPointPen:
      currentTool.set(InfiniteCanvasToolType::ballPointPen);
      break;
    case DrawToolType::marker:
      currentTool.set(InfiniteCanvasToolType::marker);
      break;
    case DrawToolType::eraser:
      currentTool.set(InfiniteCanvasToolType::eraser);
      break;
  }
}

void CardCanvasToolState::setCanvasTool(InfiniteCanvasToolType tool) {
  currentTool.set(tool);
  switch (tool) {
    case InfiniteCanvasToolType::pen:
      currentDrawTool.set(DrawToolType::pen);
      break;
    case InfiniteCanvasToolType::ballPointPen:
      currentDrawTool.set(DrawToolType::ballPointPen);
      break;
    case InfiniteCanvasToolType::marker:
      currentDrawTool.set(DrawToolType::marker);
      break;
    case InfiniteCanvasToolType::eraser:
      currentDrawTool.set(DrawToolType::eraser);
      break;
    // Tools without a draw counterpart leave currentDrawTool as it was, so the last drawing tool
    // is still known.
    default:
      break;
  }
}

// Hands out the live setting, not a copy: changes act at once but reach storage only with a later
// saveSettingsAsync.
PathSetting& CardCanvasToolState::getPathSettingByTool(DrawToolType tool) {
  switch (tool) {
    case DrawToolType::pen:
      return penSetting;
    case DrawToolType::ballPointPen:
      return ballPointPenSetting;
    case DrawToolType::marker:
      return markerSetting;
    default:
      throw std::invalid_argument((QStringLiteral("工具 ") + drawToolTypeText(tool) + QStringLiteral(" 没有 PathSetting"))
                                      .toStdString());
  }
}

// This and the tape setters below pass straight to the tape settings and queue no save here.
void CardCanvasToolState::selectTapePaletteSlot(int index) { tape.selectPaletteSlot(index); }

void CardCanvasToolState::replaceTapePaletteSlotColor(int index, QRgb color) {
  tape.replacePaletteSlotColor(index, color);
}

void CardCanvasToolState::setTapePatternStyle(ETextureStyle style) { tape.setPatternStyle(style); }

void CardCanvasToolState::setTapeStyleCategory(TapeStyleCategory category) { tape.setStyleCategory(category); }

void CardCanvasToolState::setTapeWidth(double width) { tape.setTapeWidth(width); }

void CardCanvasToolState::setTapeDrawMode(TapeDrawMode mode) { tape.setDrawMode(mode); }
