/*
 * Draws the selection and caret over laid-out text and converts between the controller's character
 * indices and the layout's UTF-16 units. The controller supplies characters, selection and
 * composing text; the layout supplies rectangles and hit tests. While composing, the caret is only
 * right when the layout was made from composedCharacters.
 */
#include "pages/study/state_machine/text_editing_marks.h"

#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/study/state_machine/text_editor_layout.h"

#include <QPainter>

namespace {

const QColor caretColor(0xFF2196F3u);
const QColor selectionColor(0x552196F3u);

}  // namespace

int TextEditingMarks::codeUnitOf(const TextEditorController& controller, int grapheme) {
  const CanvasEditableText* text = controller.editingText();
  return text ? text->offsetOf(grapheme) : 0;
}

int TextEditingMarks::graphemeAt(const TextEditorLayout& layout, const TextEditorController& controller,
                                 QPointF point) {
  const int unit = layout.positionAt(point);
  const StyledCharacterList& characters = controller.characters();
  int units = 0;
  for (int index = 0; index < int(characters.size()); ++index) {
    // A unit inside a character rounds up to the next one: with characters of 2, 1 and 1 units,
    // unit 1 gives index 1 and unit 3 gives index 2.
    if (unit <= units) return index;
    units += int(characters[std::size_t(index)].char_.size());
  }
  return int(characters.size());
}

StyledCharacterList TextEditingMarks::composedCharacters(const TextEditorController& controller) {
  StyledCharacterList shown = controller.characters();
  TextStyle style = controller.currentTextStyle();
  style.decoration = style.decoration.value_or(TextStyle::noLine) | TextStyle::underline;
  // The whole composing text goes in as a single list entry, however many characters it has.
  shown.insert(shown.begin() + controller.caret(), StyledCharacter(controller.composingText(), style));
  return shown;
}

void TextEditingMarks::paintSelection(QPainter& painter, const TextEditorLayout& layout,
                                      const TextEditorController& controller) {
  if (!controller.hasSelection() || !controller.composingText().isEmpty()) return;
  const StyledCharacterList& characters = controller.characters();
  int units = codeUnitOf(controller, controller.selectionStart());
  for (int index = controller.selectionStart(); index < controller.selectionEnd(); ++index) {
    const QRectF from = layout.cursorRect(units);
    units += int(characters[std::size_t(index)].char_.size());
    const QRectF to = layout.cursorRect(units);
    // A character that ends its line has its far edge at the start of the next line, so it gets a
    // width of half the line height instead.
    const double right = to.top() == from.top() ? to.left() : from.left() + from.height() / 2;
    painter.fillRect(QRectF(from.left(), from.top(), right - from.left(), from.height()), selectionColor);
  }
}

void TextEditingMarks::paintCaret(QPainter& painter, const TextEditorLayout& layout,
                                  const TextEditorController& controller, double pixel) {
  if (controller.hasSelection() || !controller.cursorBlink().isVisible()) return;
  // The composing size moves the caret past the text still being composed, which the controller's
  // own characters do not hold.
  const int units = codeUnitOf(controller, controller.caret()) + int(controller.composingText().size());
  const QRectF caret = layout.cursorRect(units);
  painter.setPen(QPen(caretColor, 1.5 * pixel));
  painter.drawLine(caret.topLeft(), caret.bottomLeft());
}
