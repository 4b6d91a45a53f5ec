#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"
#include "pages/study/state_machine/text_editor_layout.h"
#include "toolkit/rx/subscription.h"

#include <QSizeF>
#include <QWidget>

#include <memory>
#include <vector>

class CanvasTextEditingChrome;
class TextEditorController;

// The view in which a typed card text is edited: it starts the controller's
// edit from the characters it is given, with the caret at the end, and
// shows the text at the edited width in logical pixels (scale 1) on no
// background and without a frame, with its selection, caret and composing
// text. Pointer, key and input-method events go to the controller, the only
// writer of the text. The view is as high as its text, and at least as high
// as an empty line.
class CardRichTextCanvas : public QWidget {
 public:
  static constexpr double emptyTextHeight = 28;

  CardRichTextCanvas(std::shared_ptr<TextEditorController> controller, const StyledCharacterList& characters,
                     QSizeF size, bool invertColors, QWidget* parent);
  ~CardRichTextCanvas() override;

  // Told after each change of the view's height.
  std::function<void()> onHeightChanged;
  // The character before which a press at this point of the view puts the
  // caret.
  int graphemeAt(QPointF point) const;

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  void _relayout();
  // What is laid out: the characters with the composing text, their
  // colours inverted in night mode.
  StyledCharacterList _shownCharacters() const;
  QRect _cursorRectAt(int grapheme) const;

  std::shared_ptr<TextEditorController> _controller;
  bool _invertColors;
  TextEditorLayout _layout;
  std::unique_ptr<CanvasTextEditingChrome> _chrome;
  std::vector<tk::Subscription> _subscriptions;
};
