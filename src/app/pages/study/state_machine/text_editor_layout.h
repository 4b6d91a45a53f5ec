#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"

#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

class PdfExParagraph;
class QPainter;

// The edited text laid out as one paragraph at a width, as PdfExParagraph
// lays it out, but laid out anew only from the line before the first
// changed character, and only until the lines break again where they broke
// before the edit: the lines above and those below keep the layouts they
// were made in. Shaping is what a layout costs, so a key press in a long
// text costs what the few lines around it cost. (Where every line has to
// break anew, as when a character pushes one along each full line of a
// text without spaces, the layout runs on in chunks to the end.) Positions
// count UTF-16 units of the whole text; points are relative to its
// top-left.
class TextEditorLayout {
 public:
  TextEditorLayout();
  ~TextEditorLayout();
  TextEditorLayout(const TextEditorLayout&) = delete;
  TextEditorLayout& operator=(const TextEditorLayout&) = delete;

  // Code units laid out past an edit before looking for lines that break
  // as before.
  static constexpr int relayoutChunkUnits = 256;

  // changedFrom is the first code unit that differs from the characters of
  // the last update, unchangedAtEnd the number of units at the end that
  // stayed as they were; a new width lays everything out again. Returns
  // the y from which the lines stand as they stood, or none when the lines
  // below the edit moved or were laid out anew.
  std::optional<double> update(const StyledCharacterList& characters, int changedFrom, int unchangedAtEnd,
                               double width);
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

  // A line of the last update that begins after the edit, by the unit it
  // begins at in the edited text.
  struct KeptLine {
    int start = 0;
    std::size_t segment = 0;
    int line = 0;
  };

  // The start of the line before the one holding the unit.
  int _relayoutStart(int unit) const;
  int _units() const;
  // The lines that begin after the unit, mapped by delta into the edited
  // text.
  std::vector<KeptLine> _linesAfter(int unit, int delta) const;
  // The line of the laid-out segment whose start and the start of the line
  // before it both begin kept lines; only lines before the segment's last
  // one count, as the last may end where the text was cut. The line before
  // the segment's first is the last one an earlier chunk settled, if any.
  static std::optional<std::pair<int, std::size_t>> _stableLine(const Segment& laid, const std::vector<KeptLine>& kept,
                                                               std::optional<int> settledBefore);
  // Puts the kept segments back from the kept line on, moved to top.
  double _appendKept(const std::vector<Segment>& previous, const KeptLine& from, int delta, double top);
  // Keeps only the lines that begin before the unit.
  void _keepLinesBefore(int unit);
  const Segment& _segmentAtUnit(int unit) const;
  const Segment& _segmentAtY(double y) const;

  // In text order; the last one was laid out to the end of the text.
  std::vector<Segment> _segments;
  double _width = -1;
};
