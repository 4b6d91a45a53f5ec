#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"

#include <QSizeF>
#include <QString>

#include <algorithm>

// The rich text of one text box while it is edited in place: its characters,
// one per grapheme cluster, the selection, the box size, and every change of
// the text. The editing view lays it out and paints it; the controller is
// its only writer. Outside this class offsets count UTF-16 code units of the
// plain text; inside, the selection is kept as character indexes, so every
// offset set here lies on a cluster boundary.
class CanvasEditableText {
 public:
  // Offsets into the plain text; a caret when both are equal.
  struct Selection {
    int base = 0;
    int extent = 0;
    int start() const { return std::min(base, extent); }
    bool operator==(const Selection&) const = default;
  };
  // What the input method sees and sends: the whole text and its
  // selection. What it composes it keeps apart until it commits it.
  struct EditingValue {
    QString text;
    Selection selection;
  };
  enum class Arrow { left, right };

  // The caret starts at 0.
  CanvasEditableText(const StyledCharacterList& characters, QSizeF size);

  const StyledCharacterList& characters() const { return _characters; }
  QString plainText() const;
  // Unscaled; the width wraps the lines, the height follows the layout.
  QSizeF size() const { return _size; }
  bool isEditing = true;

  // Character indexes: the caret lies before characters()[extentIndex()].
  int baseIndex() const { return _base; }
  int extentIndex() const { return _extent; }
  void selectIndexes(int base, int extent);
  Selection selection() const;
  // Each end snapped to the nearer cluster boundary.
  void setSelection(Selection selection);
  void moveCursorToEnd();
  void changeCursor(Arrow arrow);
  // The UTF-16 offset where the character of this index begins.
  int offsetOf(int index) const;
  QString selectedText() const;

  void deleteBackward();
  // The text goes in as one character per cluster; a line break too.
  void replaceSelection(const QString& text, const TextStyle& style);
  // A value from the input method: only the changed middle of the text is
  // replaced, in the given style, so the characters around keep theirs.
  void updateFromEditingValue(const EditingValue& value, const TextStyle& style);
  // True when something was restyled; the selection must be a range.
  bool applyStyleToSelection(const TextStyle& style);
  EditingValue createEditingValue() const;

  // Ignored unless finite and positive.
  void updateMaxWidth(double width);
  // The laid-out height of the text.
  void updateHeight(double height) { _size.setHeight(height); }

  // The nearer cluster boundary of an offset; an offset in the middle of a
  // cluster goes to its end.
  static int clampToCharacterBoundary(const QString& text, int offset);

 private:
  void _collapseAt(int index) { _base = _extent = index; }
  // The index of the character that begins at the snapped offset.
  int _indexAt(int offset) const;
  void _removeIndexes(int from, int to);

  StyledCharacterList _characters;
  QSizeF _size;
  int _base = 0;
  int _extent = 0;
};
