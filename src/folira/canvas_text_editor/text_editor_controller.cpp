/*
 * Turns keys, pointer, input method and clipboard into edits of _editingText, which is filled by
 * setEditingTextObject and emptied by reset. Most edits end in _changed, which raises the
 * revision, notifies listeners and then tells the platform's input method. The typing style
 * follows the character before the caret. The input connection is a flag kept here, and it counts
 * as current only while the input view is the application's focus object. After dispose, calls
 * that would edit the text return early.
 */
#include "folira/canvas_text_editor/text_editor_controller.h"

#include "folira/canvas_text_editor/text_length_limit.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

TextStyle TextEditorController::defaultStyle() {
  return {.fontFamily = QStringLiteral("CangErShuYuanTiW03"), .fontSize = 24.0, .fontWeight = 400,
          .fontStyle = TextStyle::FontStyle::normal, .decoration = TextStyle::noLine, .color = 0xFF000000u,
          .backgroundColor = 0x00000000u};
}

// Members are initialised in their order of declaration: _currentTextStyle has to come before
// _chosenTextStyle, which moves from the parameter, and _timers before _cursorBlink, which calls
// it. An empty timers argument selects the Qt timers.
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
  if (_isDisposed) return;
  _editingText.emplace(TextLengthLimit::leading(characters), size);
  _editingText->moveCursorToEnd();
  _composing.clear();
  _followStyleAtCaret();
  updateEditingChrome(true);
  _cursorBlink.start();
  // Forced, so that a connection left from an earlier text is closed and its composition dropped
  // before this text is edited.
  ensureKeyboardEditingFocus(true);
  _changed(false);
}

const StyledCharacterList& TextEditorController::characters() const {
  // Gives the returned reference something lasting to point to while no text is edited.
  static const StyledCharacterList none;
  return _editingText ? _editingText->characters() : none;
}

std::optional<QSizeF> TextEditorController::editedSize() const {
  if (!_editingText) return std::nullopt;
  return _editingText->size();
}

void TextEditorController::updateContentHeight(double height) {
  // The box only grows here: a layout height of 40 in a box of 60 is ignored. _changed is not
  // used, so the revision stays as it is.
  if (!_editingText || height <= _editingText->size().height()) return;
  _editingText->updateHeight(height);
  contentNotifier.notify();
}

void TextEditorController::updateActiveTextMaxWidth(double width) {
  if (!_editingText || width == _editingText->size().width()) return;
  _editingText->updateMaxWidth(width);
  _changed(true);
}

void TextEditorController::setSelection(int anchor, int caret) {
  if (!_editingText) return;
  _editingText->selectIndexes(anchor, caret);
  _followStyleAtCaret();
  _changed(false);
}

void TextEditorController::moveCaret(int index, bool extendSelection) {
  // Extending keeps the anchor and moves the other end; otherwise both ends meet at index.
  setSelection(extendSelection ? anchor() : index, index);
}

void TextEditorController::selectAll() {
  setSelection(0, int(characters().size()));
  updateEditingChrome(true, hasSelection());
}

void TextEditorController::onPointerDown(int index, bool extendSelection) {
  if (_isDisposed || !isEditing()) return;
  updateEditingChrome(true);
  // Held from press to release: moves and the release select from this index, and are ignored when
  // there is none.
  _pointerAnchor = extendSelection ? anchor() : index;
  _cursorBlink.start();
  moveCaret(index, extendSelection);
  ensureKeyboardEditingFocus();
}

void TextEditorController::onPointerMove(int index) {
  if (_isDisposed || !isEditing() || !_pointerAnchor) return;
  updateEditingChrome(true);
  setSelection(*_pointerAnchor, index);
}

void TextEditorController::onPointerUp(int index) {
  if (_isDisposed || !isEditing() || !_pointerAnchor) return;
  setSelection(*_pointerAnchor, index);
  _pointerAnchor.reset();
  // The menu is asked for only when the press ended in a range, not after a plain click.
  updateEditingChrome(true, hasSelection());
}

QString TextEditorController::selectedText() const { return _editingText ? _editingText->selectedText() : QString(); }

QString TextEditorController::plainText() const { return _editingText ? _editingText->plainText() : QString(); }

void TextEditorController::setCurrentTextStyle(const TextStyle& style) {
  if (_isDisposed) return;
  // Kept apart from _currentTextStyle, which changes with the caret; typing at the start of the
  // text falls back to this one.
  _chosenTextStyle = style;
  _currentTextStyle = style;
  // With a caret nothing is restyled, so _changed is told that the content is the same and only
  // the style for typing differs.
  const bool restyled = _editingText && _editingText->applyStyleToSelection(style);
  _changed(restyled);
}

void TextEditorController::insertText(const QString& text) {
  if (_isDisposed || !isEditing() || text.isEmpty()) return;
  // The selected text will be replaced, so it does not count against the limit: of 10 characters
  // with 3 selected, 7 are kept.
  const std::size_t kept = characters().size() - std::size_t(selectionEnd() - selectionStart());
  // The min keeps this unsigned subtraction from wrapping when more than the limit is kept
  // already; room is then 0.
  const std::size_t room = TextLengthLimit::maxCharacters - std::min(kept, TextLengthLimit::maxCharacters);
  QString fitting;
  for (const StyledCharacter& character : TextLengthLimit::leading({StyledCharacter(text, _currentTextStyle)}, room))
    fitting += character.char_;
  // When nothing fits, the selection is left alone instead of being deleted.
  if (!fitting.isEmpty()) {
    _editingText->replaceSelection(fitting, _currentTextStyle);
    _changed(true);
  }
  // fitting is a leading part of text, so a shorter one means that something was left out.
  if (fitting.size() < text.size()) limitNotifier.notify();
}

void TextEditorController::deleteBackward() {
  if (_isDisposed || !isEditing()) return;
  updateEditingChrome(false);
  if (!hasSelection() && caret() == 0) return;
  _editingText->deleteBackward();
  _followStyleAtCaret();
  _changed(true);
}

void TextEditorController::deleteForward() {
  if (_isDisposed || !isEditing()) return;
  if (!hasSelection()) {
    if (caret() >= int(characters().size())) return;
    // Selecting the next character lets deleteBackward remove it: with the caret at 3, the range 3
    // to 4 goes and the caret stays at 3.
    _editingText->selectIndexes(caret(), caret() + 1);
  }
  _editingText->deleteBackward();
  _followStyleAtCaret();
  _changed(true);
}

void TextEditorController::_followStyleAtCaret() {
  // At index 0 no character precedes the caret, so the style last chosen applies.
  const TextStyle style = caret() > 0 ? characters()[std::size_t(caret() - 1)].style : _chosenTextStyle;
  if (style == _currentTextStyle) return;
  _currentTextStyle = style;
  styleNotifier.notify();
}

// Pass false when only the selection or the typing style changed: contentNotifier then stays
// quiet, while the revision, the repaint and the input method update still follow.
void TextEditorController::_changed(bool content) {
  ++_revision;
  if (content) contentNotifier.notify();
  repaintNotifier.notify();
  _setInputConnectionEditingState();
}

bool TextEditorController::handleFocusKeyEvent(const QKeyEvent& event) {
  if (_isDisposed || !isEditing()) return false;
  if (_handleShortcut(event)) return true;
  if (event.key() == Qt::Key_Backspace) {
    // A held key is repeated by _backspaceTimer at its own pace. Some platforms send repeats as
    // pairs of release and press, which would otherwise restart the hold each time.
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
  // The keypad flag only tells where the key sits, so it is masked out before the exact
  // comparison; Control with Shift still fails it.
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
  const int count = int(characters().size());
  switch (event.key()) {
    case Qt::Key_Delete: return deleteForward(), true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const bool left = event.key() == Qt::Key_Left;
      if (shift) return moveCaret(std::clamp(caret() + (left ? -1 : 1), 0, count), true), true;
      // Unlike moveCaret, changeCursor collapses a range to its edge without taking a step
      // further.
      _editingText->changeCursor(left ? CanvasEditableText::Arrow::left : CanvasEditableText::Arrow::right);
      updateEditingChrome(true);
      _followStyleAtCaret();
      _changed(false);
      return true;
    }
    case Qt::Key_Home: return moveCaret(0, shift), true;
    case Qt::Key_End: return moveCaret(count, shift), true;
    case Qt::Key_Return:
    // Goes in as ordinary text, so it replaces a range and counts against the length limit.
    case Qt::Key_Enter: return insertText(QStringLiteral("\n")), true;
    default: break;
  }
  const QString text = event.text();
  // Some keys carry a control character as their text, Escape for one; these are reported as not
  // handled.
  if (text.isEmpty() || !text.at(0).isPrint()) return false;
  insertText(text);
  return true;
}

// The first character goes at once. The timer then ticks every backspaceFirstRepeat until
// backspaceSlowRepeats ticks have run, after which _backspaceTick changes to backspaceFastRepeat.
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
  // Tested for equality, so that the faster period is started once in a hold and not again on each
  // later tick.
  if (++_backspaceRepeats == backspaceSlowRepeats)
    _backspaceTimer->start(backspaceFastRepeat, [this] { _backspaceTick(); });
}

// reset calls this too: once no text is edited, handleFocusKeyEvent turns the key's release away,
// so the release could not end the hold.
void TextEditorController::_stopBackspace() {
  _isBackspaceHeld = false;
  _backspaceRepeats = 0;
  if (_backspaceTimer) _backspaceTimer->stop();
}

// The composition is shown at the caret and never enters the text; a commit
// goes in at the caret in the typing style, after what the input method
// asked to replace around the caret.
void TextEditorController::handleInputMethodEvent(const QInputMethodEvent& event) {
  if (_isDisposed || !isEditing()) return;
  updateEditingChrome(false);
  _composing = event.preeditString();
  // A replacement length alone is enough, since an input method may remove text without committing
  // any.
  if (!event.commitString().isEmpty() || event.replacementLength() > 0) _applyInputMethodCommit(event);
  // Qt's selection runs from the anchor at start to the caret at start + length.
  for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
    if (attribute.type != QInputMethodEvent::Selection) continue;
    // A negative length puts the caret before the anchor: start 5 and length -2 give base 5 and
    // extent 3.
    _editingText->setSelection({attribute.start, attribute.start + attribute.length});
    _followStyleAtCaret();
  }
  _changed(true);
}

void TextEditorController::_applyInputMethodCommit(const QInputMethodEvent& event) {
  if (event.replacementLength() > 0) {
    CanvasEditableText::EditingValue value = _editingText->createEditingValue();
    const int length = int(value.text.size());
    // replacementStart counts from the start of the selection and may be negative. With the caret
    // at 5, a start of -2 and a length of 2, the units 3 to 5 are removed and the caret is left at
    // 3.
    const int from = std::clamp(value.selection.start() + event.replacementStart(), 0, length);
    const int to = std::clamp(from + event.replacementLength(), from, length);
    value.text.remove(from, to - from);
    value.selection = {from, from};
    // Going through the editing value keeps the styles of the characters around the removed part.
    _editingText->updateFromEditingValue(value, _currentTextStyle);
  }
  // The caret now stands where the text was removed, so the commit lands there; an empty commit
  // does nothing.
  insertText(event.commitString());
}

void TextEditorController::clipboardAction(const QString& action) {
  if (_isDisposed || !isEditing()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (action == u"paste") {
    // Only plain text is read, so what is pasted takes the typing style.
    insertText(clipboard->text());
    return;
  }
  // Without a range, copy and cut leave the clipboard as it was.
  if (!hasSelection()) return;
  clipboard->setText(selectedText());
  if (action != u"cut") return;
  // An empty replacement deletes the range. Unlike Backspace, this leaves the chrome and the
  // typing style as they are.
  _editingText->replaceSelection({}, _currentTextStyle);
  _changed(true);
}

void TextEditorController::updateInputViewId(QWidget* view) {
  if (_inputView == view) return;
  // Closed while _inputView still points to the old view, because closing compares that view with
  // the focus object before it resets the input method.
  if (!view) _closeInputConnection();
  _inputView = view;
  if (view && isEditing() && view->hasFocus()) _openInputConnection(true);
}

void TextEditorController::ensureKeyboardEditingFocus(bool forceInputConnection) {
  if (_inputView && !_inputView->hasFocus()) _inputView->setFocus(Qt::OtherFocusReason);
  _openInputConnection(forceInputConnection);
  _setInputConnectionEditingState();
}

void TextEditorController::focusChanged(bool hasFocus) {
  if (hasFocus && isEditing()) return _openInputConnection();
  qInfo().noquote() << QStringLiteral("###焦点消失");
  _hasInputConnection = false;
}

bool TextEditorController::_isCurrentInputConnection() const {
  // The platform's input method serves the application's focus object, so the flag alone does not
  // show that a request would reach this view.
  return _hasInputConnection && _inputView && QGuiApplication::focusObject() == _inputView;
}

// Without force, a current connection is left alone. With force it is closed and opened again,
// which drops what was being composed.
void TextEditorController::_openInputConnection(bool force) {
  if (!_editingText || !_inputView) return;
  if (_hasInputConnection && _isCurrentInputConnection() && !force) return;
  _closeInputConnection();
  // Set before the update below, which does nothing without the flag.
  _hasInputConnection = true;
  _setInputConnectionEditingState();
  if (_isCurrentInputConnection()) QGuiApplication::inputMethod()->show();
}

// Drops what the input method still composes, so that it never arrives in
// a later edit.
void TextEditorController::_closeInputConnection() {
  if (!_hasInputConnection) return;
  _hasInputConnection = false;
  _composing.clear();
  if (_inputView && QGuiApplication::focusObject() == _inputView) QGuiApplication::inputMethod()->reset();
}

void TextEditorController::_setInputConnectionEditingState() {
  if (_isCurrentInputConnection()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput | Qt::ImHints);
}

// Notifies on each call, even when neither flag changed; CanvasTextEditingChrome gathers such
// notices into one pass.
void TextEditorController::updateEditingChrome(bool visible, bool menu) {
  if (_isDisposed) return;
  _isChromeVisible = visible;
  _isMenuVisible = menu;
  chromeNotifier.notify();
}

// Ends the edit but not the controller, which can be given another text afterwards.
void TextEditorController::reset() {
  ++_revision;
  // Dropped before the notices below, so that listeners who ask back already find no characters
  // and no size.
  _editingText.reset();
  _pointerAnchor.reset();
  updateEditingChrome(false);
  _closeInputConnection();
  if (_inputView && _inputView->hasFocus()) _inputView->clearFocus();
  _stopBackspace();
  repaintNotifier.notify();
}

void TextEditorController::dispose() {
  // The destructor calls this as well, so after an earlier explicit call _onDispose does not run a
  // second time.
  if (_isDisposed) return;
  updateEditingChrome(false);
  _closeInputConnection();
  _stopBackspace();
  _cursorBlink.dispose();
  _blinkSubscription.disconnect();
  // Set only after updateEditingChrome, which returns early on a disposed controller and would
  // leave the chrome flags standing.
  _isDisposed = true;
  if (_onDispose) _onDispose();
}
