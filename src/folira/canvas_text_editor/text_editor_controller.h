#pragma once

#include "folira/canvas_text_editor/canvas_editable_text.h"
#include "folira/canvas_text_editor/cursor_blink_controller.h"
#include "folira/canvas_text_editor/periodic_timer.h"
#include "folira/canvas_text_editor/styled_character_runs.h"
#include "toolkit/rx/subscription.h"
#include "toolkit/rx/signal.h"

#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QInputMethodEvent;
class QKeyEvent;
class QWidget;

// One in-place rich-text edit: the edited text, the typing style, the
// keyboard focus and the input method's connection, and the key,
// input-method and clipboard operations on the text. The editing view lays
// the text out, paints it and hands its events here; the editor that made
// the controller reads the characters and the size when the edit ends and
// stores them.
class TextEditorController {
 public:
  // The style of a text no one chose a style for.
  static TextStyle defaultStyle();

  // A held Backspace deletes at once, then every 300 ms, and from its
  // fourth repeat every 100 ms.
  static constexpr std::chrono::milliseconds backspaceFirstRepeat{300};
  static constexpr std::chrono::milliseconds backspaceFastRepeat{100};
  static constexpr int backspaceSlowRepeats = 4;

  // The timers of the caret blink and the Backspace repeat come from
  // timers, on the event loop when none is given.
  explicit TextEditorController(TextStyle style, std::function<void()> onDispose = {}, PeriodicTimerFactory timers = {});
  TextEditorController(const TextEditorController&) = delete;
  TextEditorController& operator=(const TextEditorController&) = delete;
  ~TextEditorController();

  // Starts editing these characters in a box of this size (the width wraps
  // the lines; the height grows with the text); the caret goes to the end.
  // Characters beyond TextLengthLimit are left out.
  void setEditingTextObject(StyledCharacterList characters, QSizeF size);
  bool isEditing() const { return _editingText && _editingText->isEditing; }
  // None while idle.
  const CanvasEditableText* editingText() const { return _editingText ? &*_editingText : nullptr; }
  // Empty while idle.
  const StyledCharacterList& characters() const;
  // None while idle.
  std::optional<QSizeF> editedSize() const;
  // The laid-out height of the text; the box never gets lower than it was.
  void updateContentHeight(double height);
  void updateActiveTextMaxWidth(double width);

  // Grapheme indexes: the caret lies before characters()[caret()].
  int caret() const { return _editingText ? _editingText->extentIndex() : 0; }
  // The other end of the selection; the caret itself when none.
  int anchor() const { return _editingText ? _editingText->baseIndex() : 0; }
  int selectionStart() const { return std::min(anchor(), caret()); }
  int selectionEnd() const { return std::max(anchor(), caret()); }
  bool hasSelection() const { return anchor() != caret(); }
  void setSelection(int anchor, int caret);
  void moveCaret(int index, bool extendSelection = false);
  void selectAll();

  // A pointer on the text, at the grapheme index under it: a press puts
  // the caret there (or extends the selection to it), a drag selects from
  // the press, and the release asks for the menu when it leaves a range.
  void onPointerDown(int index, bool extendSelection = false);
  void onPointerMove(int index);
  void onPointerUp(int index);
  // A cancelled pointer leaves the selection as it is.
  void forgetPointerAnchor() { _pointerAnchor.reset(); }
  const CursorBlinkController& cursorBlink() const { return _cursorBlink; }
  QString selectedText() const;
  QString plainText() const;
  // The uncommitted input-method text shown at the caret; it never reaches
  // the characters until the input method commits it.
  const QString& composingText() const { return _composing; }

  // The widget that shows the edit takes the keyboard focus and is the
  // input method's client; none closes the connection.
  void updateInputViewId(QWidget* view);
  void ensureKeyboardEditingFocus(bool forceInputConnection = false);
  // From the view: the input method follows the keyboard focus, so a view
  // that gains it opens the connection and one that loses it has lost it.
  void focusChanged(bool hasFocus);
  bool hasInputConnection() const { return _hasInputConnection; }

  // The style of new characters and of the selection.
  void setCurrentTextStyle(const TextStyle& style);
  const TextStyle& currentTextStyle() const { return _currentTextStyle; }
  const TextStyle& chosenTextStyle() const { return _chosenTextStyle; }

  // Inserts as much of the text as TextLengthLimit leaves room for.
  void insertText(const QString& text);
  void deleteBackward();
  void deleteForward();
  // Handled or not; key presses and releases.
  bool handleFocusKeyEvent(const QKeyEvent& event);
  bool isBackspaceHeld() const { return _isBackspaceHeld; }
  void handleInputMethodEvent(const QInputMethodEvent& event);
  // "copy", "cut" or "paste", with the system clipboard.
  void clipboardAction(const QString& action);

  void updateEditingChrome(bool visible, bool menu = false);
  bool isChromeVisible() const { return _isChromeVisible; }
  bool isMenuVisible() const { return _isMenuVisible; }

  // Ends this edit and leaves the controller ready for the next one: the
  // text and any composition are dropped, the connection is closed.
  void reset();
  // Runs the dispose callback once; edits are refused afterwards.
  void dispose();
  bool isDisposed() const { return _isDisposed; }
  // Raised by every edit and caret move.
  qint64 revision() const { return _revision; }

  // The chrome flags changed.
  tk::Signal<> chromeNotifier;
  // The editing view must repaint.
  tk::Signal<> repaintNotifier;
  // The text or its size changed.
  tk::Signal<> contentNotifier;
  // The typing style changed with a caret move.
  tk::Signal<> styleNotifier;
  // Some of an input found no room under TextLengthLimit and was dropped.
  tk::Signal<> limitNotifier;

 private:
  bool _handleShortcut(const QKeyEvent& event);
  bool _handleKeyPress(const QKeyEvent& event);
  void _startBackspace();
  void _backspaceTick();
  void _stopBackspace();
  void _applyInputMethodCommit(const QInputMethodEvent& event);
  void _followStyleAtCaret();
  void _changed(bool content);
  bool _isCurrentInputConnection() const;
  void _openInputConnection(bool force = false);
  void _closeInputConnection();
  // Tells the input method what changed.
  void _setInputConnectionEditingState();

  std::optional<CanvasEditableText> _editingText;
  QString _composing;
  QPointer<QWidget> _inputView;
  bool _hasInputConnection = false;
  TextStyle _currentTextStyle;
  TextStyle _chosenTextStyle;
  std::function<void()> _onDispose;
  PeriodicTimerFactory _timers;
  CursorBlinkController _cursorBlink;
  tk::Subscription _blinkSubscription;
  std::unique_ptr<PeriodicTimer> _backspaceTimer;
  bool _isBackspaceHeld = false;
  int _backspaceRepeats = 0;
  std::optional<int> _pointerAnchor;
  bool _isChromeVisible = true;
  bool _isMenuVisible = false;
  bool _isDisposed = false;
  qint64 _revision = 0;
};
