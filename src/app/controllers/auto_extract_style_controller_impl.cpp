/*
 * Keeps the default extract styles in step with one settings document. Loading fills both values
 * from the stored map or, through the fallback callback, with fixed defaults; a setter changes a
 * value in memory first and then saves the map built from both. The load is held as a shared task,
 * so later callers can wait for the one already started.
 */
#include "controllers/auto_extract_style_controller_impl.h"

#include "controllers/draw_settings_json.h"

namespace {

// Bounds the stored indices before the cast to the enum; it has to grow with the enum.
constexpr int styleCount = 3;

std::optional<EExtractDisplayStyle> styleAt(const tk::Json& map, std::string_view key) {
  const auto index = draw_settings_json::indexAt(map, key, styleCount);
  if (!index) return std::nullopt;
  return static_cast<EExtractDisplayStyle>(*index);
}

}  // namespace

AutoExtractStyleControllerImpl::AutoExtractStyleControllerImpl(std::shared_ptr<ModuleSettingRepos> repos)
    : _document(settingsModuleName,
                {QStringLiteral("加载智能摘录设置失败: "), QStringLiteral("保存智能摘录设置失败: ")}, std::move(repos)) {}

void AutoExtractStyleControllerImpl::onInit() { _settingsLoad.emplace(_loadSettingsAsync()); }

QCoro::Task<void> AutoExtractStyleControllerImpl::settingsLoadedAsync() {
  const auto self = shared_from_this();
  // Without an earlier onInit() there is nothing to wait for, and this returns at once without
  // starting a load.
  if (!_settingsLoad) co_return;
  const tk::SharedTask<void> load = *_settingsLoad;
  co_await load;
}

QCoro::Task<void> AutoExtractStyleControllerImpl::_loadSettingsAsync() {
  const auto self = shared_from_this();
  const bool save = co_await _document.loadAsync(
      [this](const tk::Json& document) {
        applyFromMap(document);
        return false;
      },
      [this] { _applyDefaults(); });
  if (save) co_await saveSettingsAsync();
}

void AutoExtractStyleControllerImpl::applyFromMap(const tk::Json& map) {
  // The older single style stands in for whichever newer key gives none: {"defaultStyle": 2,
  // "defaultTextStyle": 0} yields text 0 and rectangle 2.
  const auto legacy = styleAt(map, "defaultStyle");
  const auto fallback = legacy.value_or(EExtractDisplayStyle::borderFill);
  defaultTextStyle.set(styleAt(map, "defaultTextStyle").value_or(fallback));
  defaultRectStyle.set(styleAt(map, "defaultRectStyle").value_or(fallback));
}

void AutoExtractStyleControllerImpl::_applyDefaults() {
  defaultTextStyle.set(EExtractDisplayStyle::borderFill);
  defaultRectStyle.set(EExtractDisplayStyle::borderFill);
}

tk::Json AutoExtractStyleControllerImpl::toMap() const {
  tk::Json map = tk::Json::object();
  map["defaultTextStyle"] = static_cast<int>(defaultTextStyle.value());
  map["defaultRectStyle"] = static_cast<int>(defaultRectStyle.value());
  return map;
}

QCoro::Task<void> AutoExtractStyleControllerImpl::setCurrentDefaultTextStyleAsync(EExtractDisplayStyle style) {
  const auto self = shared_from_this();
  // set() answers whether the value changed, so choosing the current style writes nothing.
  if (defaultTextStyle.set(style)) co_await saveSettingsAsync();
}

QCoro::Task<void> AutoExtractStyleControllerImpl::setCurrentDefaultRectStyleAsync(EExtractDisplayStyle style) {
  const auto self = shared_from_this();
  if (defaultRectStyle.set(style)) co_await saveSettingsAsync();
}

QCoro::Task<void> AutoExtractStyleControllerImpl::saveSettingsAsync() {
  const auto self = shared_from_this();
  co_await _document.saveAsync(toMap());
}
