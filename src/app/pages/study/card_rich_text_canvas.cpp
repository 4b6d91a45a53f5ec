/*
 * Joins a text editor controller to a widget that draws its text and feeds it input. Events are
 * translated to grapheme indexes and handed to the controller; its content notice comes back to
 * _relayout, which lays out the text, reports the content height and resizes the view, while its
 * repaint notice only redraws. Painting, hit testing and the input-method rectangles all read the
 * same _layout, so they agree on where each character stands.
 */
#include "pages/study/card_rich_text_canvas.h"

#include "folira/canvas_text_editor/canvas_text_editing_chrome.h"
#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/study/state_machine/text_editing_marks.h"
#include "utils/canvas_night_mode.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

CardRichTextCanvas::CardRichTextCanvas(std::shared_ptr<TextEditorController> controller,
                                       const StyledCharacterList& characters, QSizeF size, bool invertColors,
                                       QWidget* parent)
    : QWidget(parent), _controller(std::move(controller)), _invertColors(invertColors) {
  setAttribute(Qt::WA_InputMethodEnabled);
  setFocusPolicy(Qt::StrongFocus);
  // Rounded up so that a fraction of a pixel is not cut off: a height of 20 becomes 28, the least
  // height, and 28.4 becomes 29.
  resize(int(std::ceil(size.width())), int(std::ceil(std::max(size.height(), emptyTextHeight))));
  _controller->updateInputViewId(this);
  _controller->setEditingTextObject(characters, size);
  _chrome = std::make_unique<CanvasTextEditingChrome>(*_controller, *this);
  // Connected after the edit has been started, so notices sent during the start do not reach this
  // view; the _relayout call below does the first layout.
  _subscriptions.push_back(_controller->contentNotifier.connect([this] { _relayout(); }));
  _subscriptions.push_back(_controller->repaintNotifier.connect([this] { update(); }));
  _relayout();
}

// Takes back the pointer to this view that the constructor gave the controller.
CardRichTextCanvas::~CardRichTextCanvas() { _controller->updateInputViewId(nullptr); }

StyledCharacterList CardRichTextCanvas::_shownCharacters() const {
  StyledCharacterList shown = _controller->composingText().isEmpty()
                                  ? _controller->characters()
                                  : TextEditingMarks::composedCharacters(*_controller);
  // shown is a copy, so inverting it changes only what is drawn and the controller keeps the real
  // colours.
  if (_invertColors)
    for (StyledCharacter& character : shown) character.style = CanvasNightMode::invertTextStyle(character.style, true);
  return shown;
}

// Card texts are short: each change lays the whole text out again.
void CardRichTextCanvas::_relayout() {
  // The edited width wins over the widget's own, which serves only while the controller has no
  // edited size.
  const double width = _controller->editedSize().value_or(QSizeF(this->width(), emptyTextHeight)).width();
  _layout.update(_shownCharacters(), 0, 0, width);
  // The controller gets the bare layout height, the widget the rounded one with its minimum: a
  // layout 20 high is reported as 20 but shown in 28, and one of 41.2 is shown in 42.
  _controller->updateContentHeight(_layout.height());
  const int height = int(std::ceil(std::max(_layout.height(), emptyTextHeight)));
  // Compared before the resize, after which both heights would be equal.
  const bool heightChanged = height != this->height();
  resize(int(std::ceil(width)), height);
  update();
  // Still unset during the constructor's own _relayout, so the owner must read the first height
  // itself.
  if (heightChanged && onHeightChanged) onHeightChanged();
}

int CardRichTextCanvas::graphemeAt(QPointF point) const {
  return TextEditingMarks::graphemeAt(_layout, *_controller, point);
}

void CardRichTextCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The order is the stacking: selection under the text, caret over it.
  TextEditingMarks::paintSelection(painter, _layout, *_controller);
  _layout.paint(painter, QPointF(), QRectF(event->rect()));
  TextEditingMarks::paintCaret(painter, _layout, *_controller, 1);
}

void CardRichTextCanvas::mousePressEvent(QMouseEvent* event) {
  // Focus is asked for first, so that the controller normally hears of the focus before the press.
  setFocus(Qt::MouseFocusReason);
  _controller->onPointerDown(graphemeAt(event->position()), event->modifiers() & Qt::ShiftModifier);
}

void CardRichTextCanvas::mouseMoveEvent(QMouseEvent* event) {
  // A move event names its held buttons in buttons(); button() is empty for moves.
  if (event->buttons() & Qt::LeftButton) _controller->onPointerMove(graphemeAt(event->position()));
}

void CardRichTextCanvas::mouseReleaseEvent(QMouseEvent* event) {
  _controller->onPointerUp(graphemeAt(event->position()));
}

void CardRichTextCanvas::keyPressEvent(QKeyEvent* event) {
  // Keys the controller does not take go to QWidget, which ignores them so that they can reach the
  // parent.
  if (!_controller->handleFocusKeyEvent(*event)) QWidget::keyPressEvent(event);
}

void CardRichTextCanvas::keyReleaseEvent(QKeyEvent* event) {
  if (!_controller->handleFocusKeyEvent(*event)) QWidget::keyReleaseEvent(event);
}

void CardRichTextCanvas::inputMethodEvent(QInputMethodEvent* event) { _controller->handleInputMethodEvent(*event); }

void CardRichTextCanvas::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  _controller->focusChanged(true);
}

void CardRichTextCanvas::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  _controller->focusChanged(false);
}

QRect CardRichTextCanvas::_cursorRectAt(int grapheme) const {
  return _layout.cursorRect(TextEditingMarks::codeUnitOf(*_controller, grapheme)).toRect();
}

QVariant CardRichTextCanvas::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return _cursorRectAt(_controller->caret());
    case Qt::ImAnchorRectangle: return _cursorRectAt(_controller->anchor());
    case Qt::ImInputItemClipRectangle: return rect();
    // Enter breaks the line; nothing is capitalised on its own.
    case Qt::ImHints: return int(Qt::ImhMultiLine | Qt::ImhNoAutoUppercase);
    case Qt::ImEnterKeyType: return int(Qt::EnterKeyReturn);
    case Qt::ImSurroundingText: return _controller->plainText();
    // Input methods count in UTF-16 code units, the controller in graphemes. After a single emoji
    // stored as a surrogate pair, caret 1 is position 2.
    case Qt::ImCursorPosition: return TextEditingMarks::codeUnitOf(*_controller, _controller->caret());
    case Qt::ImAnchorPosition: return TextEditingMarks::codeUnitOf(*_controller, _controller->anchor());
    case Qt::ImCurrentSelection: return _controller->selectedText();
    default: return QWidget::inputMethodQuery(query);
  }
}
