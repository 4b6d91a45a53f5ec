#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"

#include <QPointF>

class QPainter;
class TextEditorController;
class TextEditorLayout;

// What every in-place text editor draws over its laid-out text besides the
// text: the selection, the caret and the input method's composing text, and
// how a point of the text finds its character. Points and pen widths are in
// the units of the layout.
class TextEditingMarks {
 public:
  // The UTF-16 unit where the character of this index begins.
  static int codeUnitOf(const TextEditorController& controller, int grapheme);
  // The character before which a press at this point of the text puts the
  // caret.
  static int graphemeAt(const TextEditorLayout& layout, const TextEditorController& controller, QPointF point);
  // The characters with the uncommitted composing text at the caret,
  // underlined in the typing style.
  static StyledCharacterList composedCharacters(const TextEditorController& controller);
  // Nothing while the input method composes.
  static void paintSelection(QPainter& painter, const TextEditorLayout& layout, const TextEditorController& controller);
  // pixel is one screen pixel in units of the layout.
  static void paintCaret(QPainter& painter, const TextEditorLayout& layout, const TextEditorController& controller,
                         double pixel);
};
