#include "pages/study/state_machine/text_editor_layout.h"

#include "utils/pdf_ex_paragraph.h"

#include <QTextLine>

#include <algorithm>
#include <optional>

namespace {

// The index of the character that begins at the unit, or none when the
// unit falls inside a character.
std::optional<std::size_t> characterAtUnit(const StyledCharacterList& characters, int unit) {
  int units = 0;
  for (std::size_t index = 0; index < characters.size(); ++index) {
    if (units == unit) return index;
    if (units > unit) return std::nullopt;
    units += int(characters[index].char_.size());
  }
  return units == unit ? std::optional(characters.size()) : std::nullopt;
}

}  // namespace

TextEditorLayout::TextEditorLayout() = default;
TextEditorLayout::~TextEditorLayout() = default;

double TextEditorLayout::Segment::lineTop(int line) const {
  const QTextLayout& layout = paragraph->textLayout();
  return line < layout.lineCount() ? layout.lineAt(line).y() : paragraph->height();
}

int TextEditorLayout::Segment::lineStart(int line) const {
  const QTextLayout& layout = paragraph->textLayout();
  return start + (line < layout.lineCount() ? layout.lineAt(line).textStart() : int(layout.text().size()));
}

void TextEditorLayout::update(const StyledCharacterList& characters, int changedFrom, double width) {
  if (width != _width) _segments.clear();
  _width = width;
  int from = _relayoutStart(changedFrom);
  auto first = characterAtUnit(characters, from);
  if (!first) {
    // Lines always break between characters; laying out everything is the
    // safe answer should they not.
    from = 0;
    first = 0;
  }
  _keepLinesBefore(from);
  const double top = _segments.empty() ? 0 : _segments.back().top + _segments.back().height();
  const StyledCharacterList rest(characters.begin() + std::ptrdiff_t(*first), characters.end());
  auto paragraph = std::make_shared<const PdfExParagraph>(rest, width, false);
  const int lines = paragraph->lineCount();
  _segments.push_back({std::move(paragraph), from, 0, lines, top});
}

int TextEditorLayout::_relayoutStart(int unit) const {
  int previous = 0;
  int current = 0;
  for (const Segment& segment : _segments)
    for (int line = segment.firstLine; line < segment.endLine; ++line) {
      const int start = segment.lineStart(line);
      if (start > unit) return previous;
      previous = std::exchange(current, start);
    }
  return previous;
}

void TextEditorLayout::_keepLinesBefore(int unit) {
  auto segment = _segments.begin();
  for (; segment != _segments.end() && segment->lineStart(segment->firstLine) < unit; ++segment)
    while (segment->lineStart(segment->endLine - 1) >= unit) --segment->endLine;
  _segments.erase(segment, _segments.end());
}

double TextEditorLayout::height() const {
  return _segments.empty() ? 0 : _segments.back().top + _segments.back().height();
}

const TextEditorLayout::Segment& TextEditorLayout::_segmentAtUnit(int unit) const {
  const auto after = std::find_if(_segments.begin() + 1, _segments.end(),
                                  [&](const Segment& segment) { return segment.lineStart(segment.firstLine) > unit; });
  return *(after - 1);
}

const TextEditorLayout::Segment& TextEditorLayout::_segmentAtY(double y) const {
  const auto holding = std::find_if(_segments.begin(), _segments.end() - 1,
                                    [&](const Segment& segment) { return y < segment.top + segment.height(); });
  return *holding;
}

QRectF TextEditorLayout::cursorRect(int position) const {
  if (_segments.empty()) return {};
  const Segment& segment = _segmentAtUnit(position);
  const QTextLayout& layout = segment.paragraph->textLayout();
  if (layout.lineCount() == 0) return {};
  const int local = position - segment.start;
  const QTextLine holding = layout.lineForTextPosition(local);
  const int line = holding.isValid() ? std::clamp(holding.lineNumber(), segment.firstLine, segment.endLine - 1)
                                     : segment.endLine - 1;
  const QTextLine found = layout.lineAt(line);
  return {found.cursorToX(local), found.y() + segment.shift(), 0, found.height()};
}

int TextEditorLayout::positionAt(QPointF point) const {
  if (_segments.empty()) return 0;
  const Segment& segment = _segmentAtY(point.y());
  const QTextLayout& layout = segment.paragraph->textLayout();
  const double y = point.y() - segment.shift();
  for (int line = segment.firstLine; line < segment.endLine; ++line) {
    const QTextLine found = layout.lineAt(line);
    if (y < found.y() + found.height() || line == segment.endLine - 1)
      return segment.start + found.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
  }
  return segment.start;
}

void TextEditorLayout::paint(QPainter& painter, QPointF topLeft, const QRectF& clip) const {
  // A layout draws every one of its lines that touches the clip: keeping
  // the clip just inside the segment's lines leaves out the lines of its
  // layout that other segments show.
  constexpr double inset = 0.01;
  const QRectF painted = clip.translated(topLeft);
  for (const Segment& segment : _segments) {
    const QRectF lines(painted.left(), topLeft.y() + segment.top + inset, painted.width(),
                       segment.height() - 2 * inset);
    const QRectF shown = painted.intersected(lines);
    if (shown.isEmpty()) continue;
    segment.paragraph->paint(painter, topLeft + QPointF(0, segment.shift()), shown);
  }
}
