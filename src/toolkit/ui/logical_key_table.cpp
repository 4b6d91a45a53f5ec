/*
 * Translates Qt key codes to logical key identifiers and looks up the label and modifier flag of
 * an identifier. Both directions share one static table of named keys, scanned in order:
 * logicalKeyOf by Qt key, find by identifier. Character keys have no rows, as their identifier and
 * label are computed from the character code.
 */
#include "toolkit/ui/logical_key_table.h"

#include "toolkit/ui/logical_keyboard_key.h"

#include <vector>

namespace tk::LogicalKeyTable {

namespace {

namespace K = LogicalKeyboardKey;

// One row of the table. A row with Qt::Key_unknown can be found by its identifier, but no Qt key
// leads to it: Qt::Key_Control gives controlLeft, while controlRight is reachable only through
// find.
struct NamedKey {
  int qtKey;
  qint64 id;
  const char* label;
  bool isModifier;
};

const std::vector<NamedKey>& namedKeys() {
  static const std::vector<NamedKey> keys = [] {
    std::vector<NamedKey> all = {
        {Qt::Key_Tab, K::tab, "Tab", false},
        {Qt::Key_Return, K::enter, "Enter", false},
        {Qt::Key_Escape, K::escape, "Esc", false},
        {Qt::Key_Space, K::space, "Space", false},
        {Qt::Key_Backspace, K::backspace, "Backspace", false},
        {Qt::Key_Delete, K::delete_, "Delete", false},
        {Qt::Key_Down, K::arrowDown, "Arrow Down", false},
        {Qt::Key_Left, K::arrowLeft, "Arrow Left", false},
        {Qt::Key_Right, K::arrowRight, "Arrow Right", false},
        {Qt::Key_Up, K::arrowUp, "Arrow Up", false},
        {Qt::Key_End, K::end, "End", false},
        {Qt::Key_Home, K::home, "Home", false},
        {Qt::Key_PageDown, K::pageDown, "Page Down", false},
        {Qt::Key_PageUp, K::pageUp, "Page Up", false},
        {Qt::Key_Insert, K::insert, "Insert", false},
        {Qt::Key_VolumeDown, K::audioVolumeDown, "Audio Volume Down", false},
        {Qt::Key_VolumeUp, K::audioVolumeUp, "Audio Volume Up", false},
        {Qt::Key_Control, K::controlLeft, "Control Left", true},
        {Qt::Key_Shift, K::shiftLeft, "Shift Left", true},
        {Qt::Key_Alt, K::altLeft, "Alt Left", true},
        {Qt::Key_Meta, K::metaLeft, "Meta Left", true},
        {Qt::Key_unknown, K::controlRight, "Control Right", true},
        {Qt::Key_unknown, K::shiftRight, "Shift Right", true},
        {Qt::Key_unknown, K::altRight, "Alt Right", true},
        {Qt::Key_unknown, K::metaRight, "Meta Right", true},
    };
    static const char* const functionLabels[] = {"F1", "F2", "F3", "F4", "F5",  "F6",
                                                 "F7", "F8", "F9", "F10", "F11", "F12"};
    // Needs Qt's function key codes and the identifiers to be consecutive: n = 4 pairs Qt::Key_F5
    // with K::f1 + 4 and "F5".
    for (int n = 0; n < 12; ++n) all.push_back({Qt::Key_F1 + n, K::f1 + n, functionLabels[n], false});
    return all;
  }();
  return keys;
}

// Upper-case letters are refused because a letter's identifier is its lower-case code: 0x61 is a
// key, 0x41 is not. Space, 0x20, lies outside the range and comes from the table.
bool isCharacterKey(qint64 id) { return id > 0x20 && id < 0x7f && !(id >= 'A' && id <= 'Z'); }

}  // namespace

std::optional<Key> find(qint64 id) {
  if (isCharacterKey(id)) return Key{id, QString(QChar(char16_t(id))).toUpper(), false};
  for (const NamedKey& key : namedKeys()) {
    if (key.id == id) return Key{key.id, QString::fromLatin1(key.label), key.isModifier};
  }
  return std::nullopt;
}

qint64 logicalKeyOf(int qtKey) {
  // Qt numbers letter keys by their upper-case code, so Qt::Key_A, 0x41, becomes 0x61; digits and
  // punctuation stay as they are.
  if (qtKey > 0x20 && qtKey < 0x7f) return QChar(char16_t(qtKey)).toLower().unicode();
  // The keypad's Enter and Shift+Tab are the same keys.
  if (qtKey == Qt::Key_Enter) return K::enter;
  if (qtKey == Qt::Key_Backtab) return K::tab;
  for (const NamedKey& key : namedKeys()) {
    // Without the Key_unknown test, an unknown key would match the first such row and be reported
    // as controlRight.
    if (key.qtKey == qtKey && qtKey != Qt::Key_unknown) return key.id;
  }
  return K::unidentified;
}

}  // namespace tk::LogicalKeyTable
