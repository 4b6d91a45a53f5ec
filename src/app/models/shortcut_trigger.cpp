/*
 * Reads, writes, names and captures shortcut triggers. Reading sorts the JSON into one of three
 * kinds: the pencil is tested first and refuses any other input beside it, then the stylus and key
 * builders return nothing unless their own fields fit, and a map that fits neither raises a
 * FormatError. Signatures and labels test the kinds in the same order. Capturing from the keyboard
 * builds key triggers only, with the modifier bits of modifierOf that label() later spells out.
 */
#include "models/shortcut_trigger.h"

#include "toolkit/ui/logical_key_table.h"
#include "toolkit/ui/logical_keyboard_key.h"
#include "base/format_error.h"

#include <QStringList>

namespace {

// Gives a shared null for an absent key, so that absent and null fields are treated alike. The
// static keeps that reference valid; otherwise the reference points into map, which must outlive
// it.
const tk::Json& member(const tk::Json& map, const char* key) {
  static const tk::Json absent;
  const auto it = map.find(key);
  return it == map.end() ? absent : *it;
}

// A floating-point number such as 2.0 does not count as an integer.
bool isInteger(const tk::Json& value, qint64 expected) {
  return value.is_number_integer() && value.get<qint64>() == expected;
}

// The tap count, or the failure of a tap count other than single or double.
ShortcutTapCount readTapCount(const tk::Json& value) {
  // A map without a tap count still loads, as a single press.
  if (value.is_null()) return ShortcutTapCount::single;
  const QString text = tk::json::textForm(value);
  if (text == u"double") return ShortcutTapCount::double_;
  if (text == u"single") return ShortcutTapCount::single;
  throw FormatError(QStringLiteral("快捷方式触发方式无效"));
}

// Sets double_ itself, because fromJson has read an absent tap count as single by the time it gets
// here.
ShortcutTrigger pencilDoubleTap() {
  ShortcutTrigger trigger;
  trigger.applePencilDoubleTap = true;
  trigger.tapCount = ShortcutTapCount::double_;
  return trigger;
}

std::optional<ShortcutTrigger> stylusButtonTrigger(const tk::Json& keyId, const tk::Json& stylusButton,
                                                    const tk::Json& modifiers, ShortcutTapCount tapCount) {
  // The modifiers must be the integer 0; an absent or null value is refused too.
  if (!(isInteger(stylusButton, 2) || isInteger(stylusButton, 4)) || !keyId.is_null() || !isInteger(modifiers, 0)) {
    return std::nullopt;
  }
  ShortcutTrigger trigger;
  trigger.stylusButton = int(stylusButton.get<qint64>());
  trigger.tapCount = tapCount;
  return trigger;
}

// A key of the key table that a shortcut can use.
bool isShortcutKey(qint64 id) {
  const auto key = tk::LogicalKeyTable::find(id);
  return key && !key->isModifier && id != tk::LogicalKeyboardKey::unidentified;
}

std::optional<ShortcutTrigger> keyTrigger(const tk::Json& keyId, const tk::Json& stylusButton,
                                           const tk::Json& modifiers, ShortcutTapCount tapCount) {
  // The type tests stand before each get<qint64>(), so it runs on integers only. The upper limit
  // 15 is all four modifier bits together, 1 + 2 + 4 + 8.
  if (!keyId.is_number_integer() || keyId.get<qint64>() <= 0 || !stylusButton.is_null() ||
      !modifiers.is_number_integer() || modifiers.get<qint64>() < 0 || modifiers.get<qint64>() > 15 ||
      !isShortcutKey(keyId.get<qint64>())) {
    return std::nullopt;
  }
  ShortcutTrigger trigger;
  trigger.keyId = keyId.get<qint64>();
  trigger.modifiers = int(modifiers.get<qint64>());
  trigger.tapCount = tapCount;
  return trigger;
}

}  // namespace

tk::Json ShortcutTrigger::toJson() const {
  tk::Json map = tk::Json::object();
  map["keyId"] = keyId ? tk::Json(*keyId) : tk::Json();
  map["modifiers"] = modifiers;
  map["stylusButton"] = stylusButton ? tk::Json(*stylusButton) : tk::Json();
  map["applePencilDoubleTap"] = applePencilDoubleTap;
  map["tapCount"] = shortcutTapCountName(tapCount).toStdString();
  return map;
}

ShortcutTrigger ShortcutTrigger::fromJson(const tk::Json& map) {
  const tk::Json& keyId = member(map, "keyId");
  const tk::Json& stylusButton = member(map, "stylusButton");
  const tk::Json& modifiers = member(map, "modifiers");
  const tk::Json& pencil = member(map, "applePencilDoubleTap");
  const tk::Json& tapCountValue = member(map, "tapCount");
  const bool pencilDoubleTapped = pencil.is_boolean() && pencil.get<bool>();
  // This has to run before readTapCount, which turns an absent count into single: for the pencil a
  // written "single" is refused, but an absent count is accepted.
  if (pencilDoubleTapped && tapCountValue.is_string() && tapCountValue.get<std::string>() == "single") {
    throw FormatError(QStringLiteral("Apple Pencil 只支持系统双击"));
  }
  const ShortcutTapCount tapCount = readTapCount(tapCountValue);
  if (!pencil.is_null() && !pencil.is_boolean()) throw FormatError(QStringLiteral("Apple Pencil 输入配置无效"));
  if (pencilDoubleTapped) {
    if (!keyId.is_null() || !stylusButton.is_null() || !isInteger(modifiers, 0)) {
      throw FormatError(QStringLiteral("Apple Pencil 输入不能同时配置键盘或侧键"));
    }
    return pencilDoubleTap();
  }
  // At most one builder can succeed, since the first wants a null keyId and the second a null
  // stylusButton.
  if (auto trigger = stylusButtonTrigger(keyId, stylusButton, modifiers, tapCount)) return *trigger;
  if (auto trigger = keyTrigger(keyId, stylusButton, modifiers, tapCount)) return *trigger;
  throw FormatError(QStringLiteral("快捷方式按键配置无效"));
}

QString ShortcutTrigger::inputSignature() const {
  if (applePencilDoubleTap) return QStringLiteral("apple_pencil:double_tap");
  if (stylusButton) return QStringLiteral("pen:%1").arg(*stylusButton);
  // Ctrl+Shift with key 122 gives "key:122:5", as 1 + 4 = 5.
  return QStringLiteral("key:%1:%2").arg(keyId.value_or(0)).arg(modifiers);
}

QString ShortcutTrigger::signature() const { return inputSignature() + u':' + shortcutTapCountName(tapCount); }

QString ShortcutTrigger::label() const {
  if (applePencilDoubleTap) return QStringLiteral("Apple Pencil 双击");
  if (stylusButton) return QStringLiteral("触控笔侧键 %1").arg(*stylusButton == 2 ? 1 : 2);
  QStringList parts;
  const char* const names[] = {"Ctrl", "Alt", "Shift", "Meta"};
  // names[bit] belongs to the value 1 << bit, in step with modifierOf: modifiers 5 has bits 0 and
  // 2 set and gives Ctrl and Shift.
  for (int bit = 0; bit < 4; ++bit) {
    if (modifiers & (1 << bit)) parts << QString::fromLatin1(names[bit]);
  }
  const qint64 id = keyId.value_or(0);
  const auto key = tk::LogicalKeyTable::find(id);
  // A key that the table does not know is shown by its number.
  parts << (key ? key->label : QStringLiteral("按键 %1").arg(id));
  return parts.join(u'+');
}

QString ShortcutTrigger::displayLabel() const {
  if (applePencilDoubleTap) return label();
  return label() + (tapCount == ShortcutTapCount::single ? QStringLiteral("（单击）") : QStringLiteral("（双击）"));
}

ShortcutTrigger ShortcutTrigger::withTapCount(ShortcutTapCount count) const {
  ShortcutTrigger copy = *this;
  if (!applePencilDoubleTap) copy.tapCount = count;
  return copy;
}

// The left and right key share one bit, so holding both adds nothing when fromKey combines them.
int ShortcutTrigger::modifierOf(qint64 logicalKey) {
  namespace K = tk::LogicalKeyboardKey;
  if (logicalKey == K::controlLeft || logicalKey == K::controlRight) return 1;
  if (logicalKey == K::altLeft || logicalKey == K::altRight) return 2;
  if (logicalKey == K::shiftLeft || logicalKey == K::shiftRight) return 4;
  if (logicalKey == K::metaLeft || logicalKey == K::metaRight) return 8;
  return 0;
}

std::optional<ShortcutTrigger> ShortcutTrigger::fromKey(const tk::KeyEventData& event, const QSet<qint64>& held) {
  if (event.type != tk::KeyEventData::Type::down) return std::nullopt;
  if (modifierOf(event.logicalKey) != 0 || event.logicalKey == tk::LogicalKeyboardKey::unidentified) {
    return std::nullopt;
  }
  int heldKeys = 0;
  int bits = 0;
  for (const qint64 key : held) {
    const int bit = modifierOf(key);
    bits |= bit;
    if (bit == 0) ++heldKeys;
  }
  // The event's own key accounts for one, so two means that another non-modifier key is down.
  // Holding Ctrl, Shift and Z leaves heldKeys at 1 and bits at 1 | 4 = 5, which passes.
  if (heldKeys >= 2) return std::nullopt;
  ShortcutTrigger trigger;
  trigger.keyId = event.logicalKey;
  trigger.modifiers = bits;
  return trigger;
}
