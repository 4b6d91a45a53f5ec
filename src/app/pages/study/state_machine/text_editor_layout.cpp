#include "pages/study/state_machine/text_editor_layout.h"

#include "utils/pdf_ex_paragraph.h"

#include <QTextLine>

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <tuple>

namespace {

// The first character, counted on from one that begins at a known unit,
// that begins at or after the wanted unit, and where it begins.
std::pair<std::size_t, int> characterFromUnit(const StyledCharacterList& characters, std::size_t index, int unit,
                                              int wanted) {
  for (; index < characters.size() && unit < wanted; ++index) unit += int(characters[index].char_.size());
  return {index, unit};
}

// The index of the character that begins at the unit, or none when the
// unit falls inside a character.
std::optional<std::size_t> characterAtUnit(const StyledCharacterList& characters, int unit) {
  const auto [index, begins] = characterFromUnit(characters, 0, 0, unit);
  return begins == unit ? std::optional(index) : std::nullopt;
}

// Just after the first space from the index on, within a short reach, so
// that a chunk ends between whole words; none where no space comes soon, as
// in Han text.
std::optional<std::size_t> pastNextSpace(const StyledCharacterList& characters, std::size_t index) {
  constexpr std::size_t reach = 32;
  for (std::size_t at = index; at < std::min(characters.size(), index + reach); ++at)
    if (characters[at].char_ == QLatin1Char(' ')) return at + 1;
  return std::nullopt;
}

int unitsOfCharacters(const StyledCharacterList& characters) {
  return characterFromUnit(characters, 0, 0, std::numeric_limits<int>::max()).second;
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

std::optional<double> TextEditorLayout::update(const StyledCharacterList& characters, int changedFrom,
                                              int unchangedAtEnd, double width) {
  if (width != _width) _segments.clear();
  _width = width;
  const int oldUnits = _units();
  int from = _relayoutStart(changedFrom);
  auto first = characterAtUnit(characters, from);
  if (!first) {
    // Lines always break between characters; laying out everything is the
    // safe answer should they not.
    from = 0;
    first = 0;
  }
  const int newUnits = unitsOfCharacters(characters);
  unchangedAtEnd = std::clamp(unchangedAtEnd, 0, std::max(0, std::min(oldUnits, newUnits) - changedFrom));
  const int delta = newUnits - oldUnits;
  const std::vector<Segment> previous = _segments;
  const std::vector<KeptLine> kept = _linesAfter(oldUnits - unchangedAtEnd, delta);
  _keepLinesBefore(from);
  double top = height();
  std::size_t index = *first;
  int unit = from;
  int chunk = relayoutChunkUnits;
  // The start of the last line an earlier chunk settled.
  std::optional<int> settledBefore;
  int sliceEnd = newUnits - unchangedAtEnd + chunk;
  for (;;) {
    std::size_t endIndex = characterFromUnit(characters, index, unit, sliceEnd).first;
    const auto wordsEnd = pastNextSpace(characters, endIndex);
    if (wordsEnd) endIndex = *wordsEnd;
    auto paragraph = std::make_shared<const PdfExParagraph>(
        std::span(characters).subspan(index, endIndex - index), width, false);
    Segment laid{std::move(paragraph), unit, 0, 0, top};
    laid.endLine = laid.paragraph->lineCount();
    if (endIndex == characters.size()) {
      _segments.push_back(std::move(laid));
      return std::nullopt;
    }
    if (const auto stable = _stableLine(laid, kept, settledBefore)) {
      laid.endLine = stable->first;
      const double keptTop = top + laid.height();
      if (laid.endLine > 0) _segments.push_back(std::move(laid));
      const double shift = _appendKept(previous, kept[stable->second], delta, keptTop);
      return shift == 0 ? std::optional(keptTop) : std::nullopt;
    }
    // A line breaks where its width runs out, in the word that follows it.
    // Cut between whole words, only the last line may break otherwise in
    // the whole text; cut inside a word, the piece of it may have pushed
    // the line before as well. The next chunk begins with the first line
    // that may.
    const int settled = laid.endLine - (wordsEnd ? 1 : 2);
    if (settled > 0) {
      laid.endLine = settled;
      settledBefore = laid.lineStart(settled - 1);
      const int next = laid.lineStart(settled);
      std::tie(index, unit) = characterFromUnit(characters, index, unit, next);
      top += laid.height();
      _segments.push_back(std::move(laid));
    }
    // Lines that keep breaking anew may run on to the end: growing chunks
    // lay such a text out about once, not once per chunk's overlap.
    chunk *= 2;
    sliceEnd = std::max(sliceEnd, unit) + chunk;
  }
}

int TextEditorLayout::_units() const {
  return _segments.empty() ? 0 : _segments.back().lineStart(_segments.back().endLine);
}

std::vector<TextEditorLayout::KeptLine> TextEditorLayout::_linesAfter(int unit, int delta) const {
  std::vector<KeptLine> lines;
  for (std::size_t segment = 0; segment < _segments.size(); ++segment)
    for (int line = _segments[segment].firstLine; line < _segments[segment].endLine; ++line)
      if (const int start = _segments[segment].lineStart(line); start > unit) lines.push_back({start + delta, segment, line});
  return lines;
}

std::optional<std::pair<int, std::size_t>> TextEditorLayout::_stableLine(const Segment& laid,
                                                                         const std::vector<KeptLine>& kept,
                                                                         std::optional<int> settledBefore) {
  const auto keptAt = [&](int start) {
    const auto found = std::lower_bound(kept.begin(), kept.end(), start,
                                        [](const KeptLine& line, int unit) { return line.start < unit; });
    return found != kept.end() && found->start == start ? std::optional(std::size_t(found - kept.begin()))
                                                        : std::nullopt;
  };
  for (int line = 0; line < laid.endLine - 1; ++line) {
    const auto here = keptAt(laid.lineStart(line));
    if (!here || *here == 0) continue;
    // A whole line that breaks as before: what follows it is the same text
    // from the same start, so it breaks as before too.
    const std::optional<int> before = line > 0 ? std::optional(laid.lineStart(line - 1)) : settledBefore;
    if (kept[*here - 1].start == before) return std::pair(line, *here);
  }
  return std::nullopt;
}

double TextEditorLayout::_appendKept(const std::vector<Segment>& previous, const KeptLine& from, int delta,
                                     double top) {
  const Segment& holding = previous[from.segment];
  const double shift = top - (holding.top + holding.lineTop(from.line) - holding.lineTop(holding.firstLine));
  for (std::size_t index = from.segment; index < previous.size(); ++index) {
    Segment moved = previous[index];
    if (index == from.segment) {
      moved.firstLine = from.line;
      moved.top = top;
    } else {
      moved.top += shift;
    }
    moved.start += delta;
    _segments.push_back(std::move(moved));
  }
  return shift;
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
  // Line by line: a segment's layout holds lines that other segments show.
  for (const Segment& segment : _segments) {
    const QTextLayout& layout = segment.paragraph->textLayout();
    const QPointF position = topLeft + QPointF(0, segment.shift());
    for (int line = segment.firstLine; line < segment.endLine; ++line) {
      const QTextLine shown = layout.lineAt(line);
      const double top = shown.y() + segment.shift();
      if (top >= clip.bottom() || top + shown.height() <= clip.top()) continue;
      shown.draw(&painter, position);
    }
  }
}
