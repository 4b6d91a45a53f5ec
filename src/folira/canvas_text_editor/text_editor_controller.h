#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"
#include "toolkit/rx/signal.h"

#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QInputMethodEvent;
class QKeyEvent;

// One in-place rich-text edit: the characters (one per grapheme cluster),
// the caret and the selection, the typing style, and the key, input-method
// and clipboard operations on them. The editing view lays the text out,
// paints it and hands its events here; the editor that made the controller
// reads the characters and the size when the edit ends and stores them.
class TextEditorController {
 public:
  // The style of a text no one chose a style for.
  static TextStyle defaultStyle();

  explicit TextEditorController(TextStyle style, std::function<void()> onDispose = {});
  TextEditorController(const TextEditorController&) = delete;
  TextEditorController& operator=(const TextEditorController&) = delete;
  ~TextEditorController();

  // Starts editing these characters in a box of this size (the width wraps
  // the lines; the height grows with the text); the caret goes to the end.
  // Characters beyond TextLengthLimit are left out.
  void setEditingTextObject(StyledCharacterList characters, QSizeF size);
  bool isEditing() const { return _isEditing; }
  const StyledCharacterList& characters() const { return _characters; }
  // None before editing started.
  std::optional<QSizeF> editedSize() const;
  // The laid-out height of the text; the box never gets lower than it was.
  void updateContentHeight(double height);
  void updateActiveTextMaxWidth(double width);

  // Grapheme indexes: the caret lies before characters()[caret()].
  int caret() const { return _caret; }
  int selectionStart() const { return std::min(_anchor, _caret); }
  int selectionEnd() const { return std::max(_anchor, _caret); }
  bool hasSelection() const { return _anchor != _caret; }
  void setSelection(int anchor, int caret);
  void moveCaret(int index, bool extendSelection = false);
  void selectAll();
  QString selectedText() const;
  QString plainText() const;
  // The uncommitted input-method text shown at the caret.
  const QString& composingText() const { return _composing; }

  // The style of new characters and of the selection.
  void setCurrentTextStyle(const TextStyle& style);
  const TextStyle& currentTextStyle() const { return _currentTextStyle; }
  const TextStyle& chosenTextStyle() const { return _chosenTextStyle; }

  // Inserts as much of the text as TextLengthLimit leaves room for.
  void insertText(const QString& text);
  void deleteBackward();
  void deleteForward();
  // Handled or not.
  bool handleFocusKeyEvent(const QKeyEvent& event);
  void handleInputMethodEvent(const QInputMethodEvent& event);
  // "copy", "cut" or "paste", with the system clipboard.
  void clipboardAction(const QString& action);

  void updateEditingChrome(bool visible, bool menu = false);
  bool isChromeVisible() const { return _isChromeVisible; }
  bool isMenuVisible() const { return _isMenuVisible; }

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
  void _replaceSelection(const StyledCharacterList& replacement);
  void _eraseRange(int from, int to);
  void _followStyleAtCaret();
  void _changed(bool content);

  StyledCharacterList _characters;
  std::optional<QSizeF> _size;
  int _caret = 0;
  int _anchor = 0;
  QString _composing;
  TextStyle _currentTextStyle;
  TextStyle _chosenTextStyle;
  std::function<void()> _onDispose;
  bool _isEditing = false;
  bool _isChromeVisible = true;
  bool _isMenuVisible = false;
  bool _isDisposed = false;
  qint64 _revision = 0;
};
