/*
 * Holds one preferred text style in memory and mirrors it as JSON to a module setting. Loading
 * builds the style through fromJson, which starts from the default and checks the values it takes
 * over. Explicit changes are merged into the style at once and written by a detached save, and the
 * saves pass one by one through a serial queue.
 */
#include "controllers/text_style_preference_controller.h"

#include "database/repos/module_setting_repos.h"
#include "folira/canvas_text_editor/text_editor_controller.h"
#include "folira/canvas_text_editor/text_font_families.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"

#include <QLoggingCategory>
#include <QUuid>

#include <cmath>

namespace {

std::optional<qint64> integerIn(const tk::Json& object, const char* key) {
  if (!object.contains(key) || !object[key].is_number()) return std::nullopt;
  const double value = object[key].get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return qint64(value);
}

template <typename T>
tk::Json optionalJson(const std::optional<T>& value) {
  return value ? tk::Json(*value) : tk::Json(nullptr);
}

}  // namespace

TextStyle TextStylePreferenceController::defaultPreferredStyle() { return TextEditorController::defaultStyle(); }

std::shared_ptr<TextStylePreferenceController> TextStylePreferenceController::ensureRegistered() {
  auto& container = tk::Container::instance();
  if (container.isRegistered<TextStylePreferenceController>()) return container.find<TextStylePreferenceController>();
  return container.put(std::make_shared<TextStylePreferenceController>(), true);
}

// Properties without a value are written as null, which fromJson treats as not given, so they come
// back with the default style's values rather than unset.
tk::Json TextStylePreferenceController::toJson(const TextStyle& style) {
  tk::Json object = tk::Json::object();
  object["version"] = 1;
  object["fontFamily"] = style.fontFamily ? tk::toJson(*style.fontFamily) : tk::Json(nullptr);
  object["fontSize"] = optionalJson(style.fontSize);
  object["fontWeight"] = optionalJson(style.fontWeight);
  object["fontStyle"] = style.fontStyle ? tk::Json(style.fontStyle == TextStyle::FontStyle::italic ? 1 : 0) : tk::Json(nullptr);
  // True only when the decoration is exactly an underline; any other value is stored as false and
  // loads as no line.
  object["underline"] = style.decoration == unsigned(TextStyle::underline);
  object["color"] = optionalJson(style.color);
  object["backgroundColor"] = optionalJson(style.backgroundColor);
  return object;
}

TextStyle TextStylePreferenceController::fromJson(const tk::Json& object) {
  TextStyle style = defaultPreferredStyle();
  if (object.contains("fontFamily") && object["fontFamily"].is_string()) {
    const QString family = QString::fromStdString(object["fontFamily"].get<std::string>());
    if (isKnownFontFamily(family)) style.fontFamily = family;
  }
  if (object.contains("fontSize") && object["fontSize"].is_number()) {
    const double size = object["fontSize"].get<double>();
    if (std::isfinite(size) && size > 0) style.fontSize = size;
  }
  // Accepts the hundreds from 100 to 900: 700 passes, while 650 and 1000 leave the default weight.
  if (const auto weight = integerIn(object, "fontWeight"); weight && *weight % 100 == 0 && *weight >= 100 && *weight <= 900)
    style.fontWeight = int(*weight);
  if (const auto italic = integerIn(object, "fontStyle"); italic && (*italic == 0 || *italic == 1))
    style.fontStyle = *italic == 1 ? TextStyle::FontStyle::italic : TextStyle::FontStyle::normal;
  // Only a JSON true underlines; a missing key gives no line, whatever the default style has.
  style.decoration = object.value("underline", tk::Json(false)) == tk::Json(true) ? unsigned(TextStyle::underline)
                                                                                  : unsigned(TextStyle::noLine);
  // The cast keeps the low 32 bits, so a colour stored as a signed number works too: -16777216
  // becomes 0xFF000000.
  if (const auto color = integerIn(object, "color")) style.color = quint32(*color);
  if (const auto background = integerIn(object, "backgroundColor")) style.backgroundColor = quint32(*background);
  return style;
}

QCoro::Task<void> TextStylePreferenceController::initializeAsync() {
  // The task stays in _load after it ends, so a later call neither reads the setting again nor
  // overwrites changes made since.
  if (!_load) _load.emplace(_loadAsync());
  co_await *_load;
}

QCoro::Task<void> TextStylePreferenceController::_loadAsync() {
  try {
    const std::optional<ModuleSetting> setting = co_await ModuleSettingRepos().getByModuleNameAsync(moduleName);
    if (!setting || setting->settingsData.isEmpty()) co_return;
    const tk::Json object = tk::json::parse(setting->settingsData);
    // Thrown into the handler below, so that valid JSON of another type, such as an array, ends
    // like a parse error: logged, with the default style in use.
    if (!object.is_object()) throw std::runtime_error("文字默认样式配置不是 JSON 对象");
    _preferredStyle = fromJson(object);
  } catch (const std::exception& error) {
    qWarning().noquote() << "加载文字默认样式失败: " + QString::fromUtf8(error.what());
    _preferredStyle = defaultPreferredStyle();
  }
}

void TextStylePreferenceController::applyExplicitChange(const std::set<ExplicitTextStyleProperty>& properties,
                                                        std::function<double(double)> fontSizeToPoints,
                                                        const TextStyle& style) {
  using Property = ExplicitTextStyleProperty;
  TextStyle next = _preferredStyle;
  for (const Property property : properties) {
    switch (property) {
      case Property::fontFamily: next.fontFamily = style.fontFamily; break;
      case Property::fontSize:
        // Without a converter the size is taken over unchanged.
        next.fontSize = style.fontSize && fontSizeToPoints ? std::optional(fontSizeToPoints(*style.fontSize)) : style.fontSize;
        break;
      case Property::fontWeight: next.fontWeight = style.fontWeight; break;
      case Property::fontStyle: next.fontStyle = style.fontStyle; break;
      case Property::decoration: next.decoration = style.decoration; break;
      case Property::color: next.color = style.color; break;
      case Property::backgroundColor: next.backgroundColor = style.backgroundColor; break;
    }
  }
  if (next == _preferredStyle) return;
  _preferredStyle = next;
  // The JSON is made now, so each queued save writes the style as it was at its own change.
  tk::detach(_saveAsync(tk::json::dump(toJson(next))), QStringLiteral("saving the text style preference"));
}

QCoro::Task<void> TextStylePreferenceController::_saveAsync(QString settingsData) {
  // Looking up the id and writing form one queued job; otherwise two first saves could both find
  // nothing stored and each create an id.
  co_await _saves.run([settingsData]() -> QCoro::Task<void> {
    ModuleSettingRepos repos;
    const std::optional<ModuleSetting> stored = co_await repos.getByModuleNameAsync(moduleName);
    const QString id = stored ? stored->id : QUuid::createUuid().toString(QUuid::WithoutBraces);
    co_await repos.saveByModuleNameAsync(ModuleSetting(id, moduleName, settingsData));
  });
}

// The empty job gets its turn only after the saves queued before it, so awaiting it waits for
// them.
QCoro::Task<void> TextStylePreferenceController::flushPendingSaveAsync() {
  co_await _saves.run([]() -> QCoro::Task<void> { co_return; });
}
