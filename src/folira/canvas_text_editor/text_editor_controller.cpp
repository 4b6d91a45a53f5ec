#include "folira/canvas_text_editor/text_editor_controller.h"

#include "folira/canvas_text_editor/text_length_limit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>

TextStyle TextEditorController::defaultStyle() {
  return {.fontFamily = QStringLiteral("CangErShuYuanTiW03"), .fontSize = 24.0, .fontWeight = 400,
          .fontStyle = TextStyle::FontStyle::normal, .decoration = TextStyle::noLine, .color = 0xFF000000u,
          .backgroundColor = 0x00000000u};
}

TextEditorController::TextEditorController(TextStyle style, std::function<void()> onDispose,
                                           PeriodicTimerFactory timers)
    : _currentTextStyle(style),
      _chosenTextStyle(std::move(style)),
      _onDispose(std::move(onDispose)),
      _timers(timers ? std::move(timers) : QtPeriodicTimer::factory()),
      _cursorBlink(_timers()),
      _blinkSubscription(_cursorBlink.notifier.connect([this] { repaintNotifier.notify(); })) {}

TextEditorController::~TextEditorController() { dispose(); }

void TextEditorController::setEditingTextObject(StyledCharacterList characters, QSizeF size) {
  _characters = StyledCharacterRuns::combineToEach(TextLengthLimit::leading(characters));
  _size = size;
  _isEditing = true;
  _caret = _anchor = int(_characters.size());
  _followStyleAtCaret();
  updateEditingChrome(true);
  _cursorBlink.start();
  _changed(false);
}

std::optional<QSizeF> TextEditorController::editedSize() const { return _size; }

void TextEditorController::updateContentHeight(double height) {
  if (!_size || height <= _size->height()) return;
  _size->setHeight(height);
  contentNotifier.notify();
}

void TextEditorController::updateActiveTextMaxWidth(double width) {
  if (!_size || width == _size->width()) return;
  _size->setWidth(width);
  _changed(true);
}

void TextEditorController::setSelection(int anchor, int caret) {
  const int count = int(_characters.size());
  _anchor = std::clamp(anchor, 0, count);
  _caret = std::clamp(caret, 0, count);
  _followStyleAtCaret();
  _changed(false);
}

void TextEditorController::moveCaret(int index, bool extendSelection) {
  setSelection(extendSelection ? _anchor : index, index);
}

void TextEditorController::selectAll() {
  setSelection(0, int(_characters.size()));
  updateEditingChrome(true, hasSelection());
}

void TextEditorController::onPointerDown(int index, bool extendSelection) {
  if (_isDisposed || !_isEditing) return;
  updateEditingChrome(true);
  _pointerAnchor = extendSelection ? _anchor : index;
  _cursorBlink.start();
  moveCaret(index, extendSelection);
}

void TextEditorController::onPointerMove(int index) {
  if (_isDisposed || !_isEditing || !_pointerAnchor) return;
  updateEditingChrome(true);
  setSelection(*_pointerAnchor, index);
}

void TextEditorController::onPointerUp(int index) {
  if (_isDisposed || !_isEditing || !_pointerAnchor) return;
  setSelection(*_pointerAnchor, index);
  _pointerAnchor.reset();
  updateEditingChrome(true, hasSelection());
}

QString TextEditorController::selectedText() const {
  QString text;
  for (int index = selectionStart(); index < selectionEnd(); ++index) text += _characters[std::size_t(index)].char_;
  return text;
}

QString TextEditorController::plainText() const {
  QString text;
  for (const StyledCharacter& character : _characters) text += character.char_;
  return text;
}

void TextEditorController::setCurrentTextStyle(const TextStyle& style) {
  if (_isDisposed) return;
  _chosenTextStyle = style;
  _currentTextStyle = style;
  for (int index = selectionStart(); index < selectionEnd(); ++index) {
    StyledCharacter& character = _characters[std::size_t(index)];
    character = character.copyWith(style);
  }
  _changed(hasSelection());
}

void TextEditorController::insertText(const QString& text) {
  if (_isDisposed || text.isEmpty()) return;
  const std::size_t kept = _characters.size() - std::size_t(selectionEnd() - selectionStart());
  const std::size_t room = TextLengthLimit::maxCharacters - std::min(kept, TextLengthLimit::maxCharacters);
  const StyledCharacterList inserted =
      StyledCharacterRuns::combineToEach(TextLengthLimit::leading({StyledCharacter(text, _currentTextStyle)}, room));
  qsizetype insertedUnits = 0;
  for (const StyledCharacter& character : inserted) insertedUnits += character.char_.size();
  if (!inserted.empty()) _replaceSelection(inserted);
  if (insertedUnits < text.size()) limitNotifier.notify();
}

void TextEditorController::deleteBackward() {
  if (_isDisposed) return;
  updateEditingChrome(false);
  if (hasSelection()) return _replaceSelection({});
  if (_caret == 0) return;
  _eraseRange(_caret - 1, _caret);
}

void TextEditorController::deleteForward() {
  if (_isDisposed) return;
  if (hasSelection()) return _replaceSelection({});
  if (_caret >= int(_characters.size())) return;
  _eraseRange(_caret, _caret + 1);
}

void TextEditorController::_eraseRange(int from, int to) {
  _characters.erase(_characters.begin() + from, _characters.begin() + to);
  _caret = _anchor = from;
  _followStyleAtCaret();
  _changed(true);
}

void TextEditorController::_replaceSelection(const StyledCharacterList& replacement) {
  const int from = selectionStart();
  _characters.erase(_characters.begin() + from, _characters.begin() + selectionEnd());
  _characters.insert(_characters.begin() + from, replacement.begin(), replacement.end());
  _caret = _anchor = from + int(replacement.size());
  _changed(true);
}

void TextEditorController::_followStyleAtCaret() {
  const TextStyle style = _caret > 0 ? _characters[std::size_t(_caret - 1)].style : _chosenTextStyle;
  if (style == _currentTextStyle) return;
  _currentTextStyle = style;
  styleNotifier.notify();
}

void TextEditorController::_changed(bool content) {
  ++_revision;
  if (content) contentNotifier.notify();
  repaintNotifier.notify();
}

bool TextEditorController::handleFocusKeyEvent(const QKeyEvent& event) {
  if (_isDisposed || !_isEditing) return false;
  if (_handleShortcut(event)) return true;
  if (event.key() == Qt::Key_Backspace) {
    if (event.isAutoRepeat()) return false;
    if (event.type() == QEvent::KeyPress) _startBackspace();
    else _stopBackspace();
    return true;
  }
  return event.type() == QEvent::KeyPress && _handleKeyPress(event);
}

// Control with A, C, X or V and no other modifier; their repeats and
// releases are swallowed too.
bool TextEditorController::_handleShortcut(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (modifiers != Qt::ControlModifier) return false;
  const int key = event.key();
  if (key != Qt::Key_A && key != Qt::Key_C && key != Qt::Key_X && key != Qt::Key_V) return false;
  if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return true;
  if (key == Qt::Key_A) selectAll();
  else clipboardAction(key == Qt::Key_C ? QStringLiteral("copy") : key == Qt::Key_X ? QStringLiteral("cut")
                                                                                     : QStringLiteral("paste"));
  return true;
}

bool TextEditorController::_handleKeyPress(const QKeyEvent& event) {
  const bool shift = event.modifiers() & Qt::ShiftModifier;
  const int count = int(_characters.size());
  switch (event.key()) {
    case Qt::Key_Delete: return deleteForward(), true;
    case Qt::Key_Left: return moveCaret(hasSelection() && !shift ? selectionStart() : std::max(_caret - 1, 0), shift), true;
    case Qt::Key_Right:
      return moveCaret(hasSelection() && !shift ? selectionEnd() : std::min(_caret + 1, count), shift), true;
    case Qt::Key_Home: return moveCaret(0, shift), true;
    case Qt::Key_End: return moveCaret(count, shift), true;
    case Qt::Key_Return:
    case Qt::Key_Enter: return insertText(QStringLiteral("\n")), true;
    default: break;
  }
  const QString text = event.text();
  if (text.isEmpty() || !text.at(0).isPrint()) return false;
  insertText(text);
  return true;
}

void TextEditorController::_startBackspace() {
  _stopBackspace();
  _isBackspaceHeld = true;
  deleteBackward();
  _backspaceTimer = _timers();
  _backspaceTimer->start(backspaceFirstRepeat, [this] { _backspaceTick(); });
}

void TextEditorController::_backspaceTick() {
  if (!_isBackspaceHeld) return;
  deleteBackward();
  if (++_backspaceRepeats == backspaceSlowRepeats)
    _backspaceTimer->start(backspaceFastRepeat, [this] { _backspaceTick(); });
}

void TextEditorController::_stopBackspace() {
  _isBackspaceHeld = false;
  _backspaceRepeats = 0;
  if (_backspaceTimer) _backspaceTimer->stop();
}

void TextEditorController::handleInputMethodEvent(const QInputMethodEvent& event) {
  if (_isDisposed || !_isEditing) return;
  if (!event.commitString().isEmpty()) insertText(event.commitString());
  _composing = event.preeditString();
  repaintNotifier.notify();
}

void TextEditorController::clipboardAction(const QString& action) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (action == u"paste") {
    insertText(clipboard->text());
    return;
  }
  if (!hasSelection()) return;
  clipboard->setText(selectedText());
  if (action == u"cut") _replaceSelection({});
}

void TextEditorController::updateEditingChrome(bool visible, bool menu) {
  if (_isDisposed) return;
  _isChromeVisible = visible;
  _isMenuVisible = menu;
  chromeNotifier.notify();
}

void TextEditorController::dispose() {
  if (_isDisposed) return;
  _stopBackspace();
  _cursorBlink.dispose();
  _blinkSubscription.disconnect();
  _isDisposed = true;
  if (_onDispose) _onDispose();
}
