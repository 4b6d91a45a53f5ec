#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"

#include <QPointF>
#include <QRectF>

#include <memory>
#include <vector>

class PdfExParagraph;
class QPainter;

// The edited text laid out as one paragraph at a width, as PdfExParagraph
// lays it out, but laid out anew only from the line before the first
// changed character: the lines above keep the layouts they were made in.
// Shaping is what a layout costs, so a key press in a long text costs what
// its last lines cost. Positions count UTF-16 units of the whole text;
// points are relative to its top-left.
class TextEditorLayout {
 public:
  TextEditorLayout();
  ~TextEditorLayout();
  TextEditorLayout(const TextEditorLayout&) = delete;
  TextEditorLayout& operator=(const TextEditorLayout&) = delete;

  // changedFrom is the first code unit that differs from the characters of
  // the last update; a new width lays everything out again.
  void update(const StyledCharacterList& characters, int changedFrom, double width);
  double height() const;
  QRectF cursorRect(int position) const;
  int positionAt(QPointF point) const;
  // Only the lines that meet clip (paragraph coordinates).
  void paint(QPainter& painter, QPointF topLeft, const QRectF& clip) const;

 private:
  // Lines [firstLine, endLine) of a layout whose text begins at code unit
  // start of the whole text, placed at top.
  struct Segment {
    std::shared_ptr<const PdfExParagraph> paragraph;
    int start = 0;
    int firstLine = 0;
    int endLine = 0;
    double top = 0;

    double lineTop(int line) const;
    int lineStart(int line) const;
    double height() const { return lineTop(endLine) - lineTop(firstLine); }
    // Added to the layout's y to place a line in the whole text.
    double shift() const { return top - lineTop(firstLine); }
  };

  // The start of the line before the one holding the unit.
  int _relayoutStart(int unit) const;
  // Keeps only the lines that begin before the unit.
  void _keepLinesBefore(int unit);
  const Segment& _segmentAtUnit(int unit) const;
  const Segment& _segmentAtY(double y) const;

  // In text order; the last one was laid out to the end of the text.
  std::vector<Segment> _segments;
  double _width = -1;
};
