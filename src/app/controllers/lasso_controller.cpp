/*
 * Keeps the lasso's four selection switches and its last beautify font in observable values,
 * stored together as one JSON row. onInit starts a single load that either applies the row, stores
 * the present values when there is none, or falls back to defaults when the row cannot be read.
 * Later changes go through the Async setters, which write the whole document again when a value
 * really changed. Failures of loading and saving are logged and not passed on to the caller.
 */
#include "controllers/lasso_controller.h"

#include "database/models/module_setting.h"
#include "toolkit/async/error_router.h"

#include <QDebug>
#include <QUuid>

namespace {

// These texts are the stored format, used by both the reader and the writer. After a rename, old
// rows lose that value: a switch reads as on and the font as the default.
constexpr const char* selectTextKey = "selectText";
constexpr const char* selectPictureKey = "selectPicture";
constexpr const char* selectHandwritingKey = "selectHandwriting";
constexpr const char* selectTapeKey = "selectTape";
constexpr const char* fontFamilyKey = "lastBeautifyFontFamily";

}  // namespace

// The only font names accepted from settings or callers. Dropping one here turns a stored choice
// of it into the default at the next load.
const QStringList& LassoController::beautifyFontFamilies() {
  static const QStringList families{defaultBeautifyFontFamily, QStringLiteral("HongLeiBanShuJianTi"),
                                    QStringLiteral("MaShanZheng"),        QStringLiteral("ZCOOLKuaiLe"),
                                    QStringLiteral("LXGWWenKaiLite"),     QStringLiteral("NotoSansSC")};
  return families;
}

LassoController::LassoController(std::shared_ptr<ModuleSettingRepos> settingRepos)
    : _settingRepos(std::move(settingRepos)) {}

void LassoController::onInit() {
  if (!_load) _load.emplace(_loadSettingsAsync());
}

QCoro::Task<void> LassoController::settingsLoadedAsync() {
  if (_load) co_await *_load;
}

// Catches whatever goes wrong while building or writing the row, so awaiting a setter does not
// tell whether the value was stored. Memory keeps the new value after a failed write.
QCoro::Task<void> LassoController::saveSettingsAsync() {
  auto self = shared_from_this();
  std::exception_ptr failure;
  try {
    const ModuleSetting row(QUuid::createUuid().toString(QUuid::WithoutBraces), settingsModuleName,
                            tk::json::dump(_settingsMap()));
    co_await _settingRepos->saveByModuleNameAsync(row);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) qWarning().noquote() << QStringLiteral("保存套索设置失败: ") + tk::ErrorRouter::describe(failure);
}

QCoro::Task<void> LassoController::setSelectTextAsync(bool enabled) { return _setFlagAsync(selectText, enabled); }
QCoro::Task<void> LassoController::setSelectPictureAsync(bool enabled) { return _setFlagAsync(selectPicture, enabled); }
QCoro::Task<void> LassoController::setSelectHandwritingAsync(bool enabled) {
  return _setFlagAsync(selectHandwriting, enabled);
}
QCoro::Task<void> LassoController::setSelectTapeAsync(bool enabled) { return _setFlagAsync(selectTape, enabled); }

// The name is resolved before it is compared, so an unknown font while the default is current
// changes nothing and writes nothing.
QCoro::Task<void> LassoController::setLastBeautifyFontFamilyAsync(QString family) {
  auto self = shared_from_this();
  if (lastBeautifyFontFamily.set(_resolveSupportedBeautifyFontFamily(family))) co_await saveSettingsAsync();
}

// The reference points at a member of this object, so the shared pointer held here also keeps the
// flag valid across the save.
QCoro::Task<void> LassoController::_setFlagAsync(tk::Rx<bool>& flag, bool enabled) {
  auto self = shared_from_this();
  if (flag.set(enabled)) co_await saveSettingsAsync();
}

// A missing row and a bad one are treated differently. With no row or empty data, the present
// values are saved to create it; with a row that fails to parse or apply, only memory gets the
// defaults.
QCoro::Task<void> LassoController::_loadSettingsAsync() {
  auto self = shared_from_this();
  std::exception_ptr failure;
  bool storeDefaults = false;
  try {
    const auto row = co_await _settingRepos->getByModuleNameAsync(settingsModuleName);
    if (!row || row->settingsData.isEmpty()) {
      storeDefaults = true;
    } else {
      const tk::Json document = tk::json::parse(row->settingsData);
      if (!document.is_object()) throw tk::JsonError("套索设置不是 JSON 对象");
      _applySettingsFromMap(document);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // What is stored stays as it is: a later fix of the row is not overwritten.
    qWarning().noquote() << QStringLiteral("加载套索设置失败: ") + tk::ErrorRouter::describe(failure);
    _setDefaultSettings();
    co_return;
  }
  // Memory starts with the defaults; a setter that ran during the read
  // keeps its value and is stored with them.
  if (storeDefaults) co_await saveSettingsAsync();
}

void LassoController::_setDefaultSettings() {
  selectText.set(true);
  selectPicture.set(true);
  selectHandwriting.set(true);
  selectTape.set(true);
  lastBeautifyFontFamily.set(defaultBeautifyFontFamily);
}

// A document holding only "selectText": false turns text selection off, leaves the other three
// switches on and selects the default font.
void LassoController::_applySettingsFromMap(const tk::Json& document) {
  // Every value is read before any is taken, so a bad one changes nothing.
  // A switch left out (or null) reads as on.
  const auto switchOrOn = [&document](const char* key) {
    return tk::json::optionalBooleanAt(document, key).value_or(true);
  };
  const bool text = switchOrOn(selectTextKey);
  const bool picture = switchOrOn(selectPictureKey);
  const bool handwriting = switchOrOn(selectHandwritingKey);
  const bool tape = switchOrOn(selectTapeKey);
  // Any value that is not a beautify font's name reads as the default font.
  const auto family = document.find(fontFamilyKey);
  const bool named = family != document.end() && family->is_string();
  selectText.set(text);
  selectPicture.set(picture);
  selectHandwriting.set(handwriting);
  selectTape.set(tape);
  lastBeautifyFontFamily.set(named ? _resolveSupportedBeautifyFontFamily(tk::json::toText(*family))
                                   : defaultBeautifyFontFamily);
}

// The match is exact, including case, so a name that differs only in case gives the default.
QString LassoController::_resolveSupportedBeautifyFontFamily(const QString& family) {
  return beautifyFontFamilies().contains(family) ? family : defaultBeautifyFontFamily;
}

tk::Json LassoController::_settingsMap() const {
  tk::Json document = tk::Json::object();
  document[selectTextKey] = selectText.value();
  document[selectPictureKey] = selectPicture.value();
  document[selectHandwritingKey] = selectHandwriting.value();
  document[selectTapeKey] = selectTape.value();
  document[fontFamilyKey] = tk::toJson(lastBeautifyFontFamily.value());
  return document;
}
