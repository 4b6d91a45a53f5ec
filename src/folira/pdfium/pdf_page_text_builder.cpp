/*
 * Builds clean page text in one pass over PDFium's raw characters, keeping one box for each output
 * character. _loadInternal sorts every character into line break, space or other, and TextWalk
 * appends it and tracks where the current line and fragment began. A line keeps its raw boxes
 * until it ends, at a break, at a jump found by _shouldStartNewLine or at the end of the text;
 * only then does _makeLineFlat rewrite them. That order matters, because the jump test compares
 * raw boxes.
 */
#include "folira/pdfium/pdf_page_text_builder.h"

#include "folira/pdfium/pdf_rects_ext.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char16_t kCarriageReturn = u'\r';
constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kSpace = u' ';

double heightOf(const PdfRect& box) { return box.top - box.bottom; }
double middleOf(const PdfRect& box) { return (box.top + box.bottom) / 2; }

// A one-point box after the last one, with its top and bottom.
void appendDummy(std::vector<PdfRect>& boxes) {
  // Each call continues from the box before: after a right edge of 100, two calls give 100 to 101
  // and 101 to 102, one for CR and one for LF.
  const PdfRect last = boxes.back();
  boxes.push_back({last.right, last.top, last.right + 1, last.bottom});
}

// The builder's running state over the output text.
class TextWalk {
 public:
  void skipLineBreak(char16_t character) {
    // False when the line is empty, so a second break in a row adds nothing.
    if (PdfPageTextBuilder::_makeLineFlat(_result.charRects, _result.fullText, _lineStart, length())) {
      if (PdfPageTextBuilder::_isSentenceTerminator(_result.fullText.back())) {
        _result.fullText += QStringLiteral("\r\n");
        appendDummy(_result.charRects);
        appendDummy(_result.charRects);
        // The CR LF belongs to the fragment it ends: "Done." gives a fragment of length 7. The two
        // dummy boxes come after flattening and so do not affect the line's bounds.
        _result.fragments.push_back(length() - _runStart);
        _runStart = length();
      } else {
        closeRun();
      }
      _lineStart = _runStart;
    }
    _previous = character;
  }

  void addSpace(const PdfRect& box, std::optional<double> originY) {
    // Ends the word before the space, so that the space becomes a fragment of its own with length
    // 1.
    closeRun();
    append(kSpace, box, originY);
    _result.fragments.push_back(1);
    _runStart = length();
  }

  void addCharacter(char16_t character, const PdfRect& box, std::optional<double> originY) {
    // The length test comes first: it ensures that back() has a box to read and that this box
    // belongs to the current line, not to a flattened one.
    if (length() > _lineStart &&
        PdfPageTextBuilder::_shouldStartNewLine(_result.charRects.back(), box, originY, _previousOriginY) &&
        PdfPageTextBuilder::_makeLineFlat(_result.charRects, _result.fullText, _lineStart, length())) {
      closeRun();
      _lineStart = _runStart;
    }
    append(character, box, originY);
  }

  void skipRepeatedSpace() { _previous = kSpace; }
  void setPrevious(char16_t character) { _previous = character; }
  bool previousIs(char16_t character) const { return _previous == character; }

  PdfPageTextBuilder::Result finish() {
    if (PdfPageTextBuilder::_makeLineFlat(_result.charRects, _result.fullText, _lineStart, length()))
      closeRun();
    return std::move(_result);
  }

 private:
  int length() const { return int(_result.fullText.size()); }

  void closeRun() {
    // Skips empty runs, so no fragment of length 0 is recorded, for instance at a space that
    // starts a line.
    if (length() > _runStart) _result.fragments.push_back(length() - _runStart);
    _runStart = length();
  }

  void append(char16_t character, const PdfRect& box, std::optional<double> originY) {
    _result.fullText += QChar(character);
    _result.charRects.push_back(box);
    _previousOriginY = originY;
    _previous = character;
  }

  // charRects and fullText grow together; the positions below index both, with _lineStart <=
  // _runStart <= length().
  PdfPageTextBuilder::Result _result;
  int _lineStart = 0;
  int _runStart = 0;
  std::optional<char16_t> _previous;
  std::optional<double> _previousOriginY;
};

}  // namespace

PdfPageTextBuilder::Result PdfPageTextBuilder::_loadInternal(const QString& raw, const BoxAt& boxAt,
                                                             const OriginYAt& originYAt) {
  TextWalk walk;
  const int count = int(raw.size());
  for (int index = 0; index < count; ++index) {
    const char16_t character = raw[index].unicode();
    // The CR of a pair is only remembered and the LF after it does the work, so a pair counts as
    // one break. A lone CR, or one at the very end, is handled as a break itself.
    if (character == kCarriageReturn && index + 1 < count && raw[index + 1] == QChar(kLineFeed)) {
      walk.setPrevious(kCarriageReturn);
    } else if (character == kCarriageReturn || character == kLineFeed) {
      walk.skipLineBreak(character);
    } else if (character == kSpace && walk.previousIs(kSpace)) {
      walk.skipRepeatedSpace();
    } else if (character == kSpace) {
      walk.addSpace(boxAt(index), originYAt(index));
    } else {
      walk.addCharacter(character, boxAt(index), originYAt(index));
    }
  }
  return walk.finish();
}

bool PdfPageTextBuilder::_shouldStartNewLine(const PdfRect& previous, const PdfRect& current,
                                             std::optional<double> currentOriginY,
                                             std::optional<double> previousOriginY) {
  // More than an inch above the previous character, as at a new column.
  if (current.bottom > previous.bottom + 72) return true;
  if (_hasBaselineLineBreak(previous, current, currentOriginY, previousOriginY)) return true;
  // A character that starts right of the previous one stays on the line, even if slightly raised
  // or lowered. Only larger jumps, tested above, break a line there.
  if (current.left >= previous.left && current.left >= previous.right) return false;
  if (!currentOriginY || !previousOriginY) {
    const double distance = std::abs(middleOf(previous) - middleOf(current));
    const double previousHeight = heightOf(previous);
    const double currentHeight = heightOf(current);
    // NaN is carried on explicitly, since std::min would give a result that depends on the
    // argument order.
    const double height = std::isnan(previousHeight) || std::isnan(currentHeight)
                              ? std::nan("")
                              : std::min(previousHeight, currentHeight);
    // With heights 10 and 12 the middles must be more than 5 apart. A NaN height makes the
    // comparison false, which keeps the line.
    if (height > 0 || std::isnan(height)) return distance > height * 0.5;
    return current.left < previous.left;
  }
  return std::abs(*previousOriginY - *currentOriginY) > 1.0;
}

bool PdfPageTextBuilder::_hasBaselineLineBreak(const PdfRect& previous, const PdfRect& current,
                                               std::optional<double> currentOriginY,
                                               std::optional<double> previousOriginY) {
  if (!currentOriginY || !previousOriginY) return false;
  const auto heightOrTen = [](const PdfRect& box) {
    const double height = heightOf(box);
    return std::isnan(height) ? 10.0 : height;
  };
  // The taller box sets the limit, but at least 10 points: heights 8 and 12 give 12, so origins at
  // 700 and 686 are a break.
  const double threshold = std::max({heightOrTen(previous), heightOrTen(current), 10.0});
  return std::abs(*previousOriginY - *currentOriginY) > threshold;
}

bool PdfPageTextBuilder::_makeLineFlat(std::vector<PdfRect>& boxes, const QString& text, int start,
                                       int end) {
  if (start >= end) return false;
  // Measured over a copy of the raw boxes before the loop starts to overwrite them.
  const PdfRect bounds = PdfRectsExt::boundingRect(
      std::vector<PdfRect>(boxes.begin() + start, boxes.begin() + end));
  std::optional<double> previousRight;
  for (int index = start; index < end; ++index) {
    const PdfRect own = boxes[size_t(index)];
    // A character starts where the one before it ended: boxes 10 to 15 and 16 to 20 become 10 to
    // 15 and 15 to 20.
    const double left = previousRight.value_or(own.left);
    if (text[index] == QChar(kSpace)) {
      // A space fills the gap up to the next character, whose box is still raw at this point. The
      // reset then lets that character keep its own left edge.
      const double right = index + 1 < end ? boxes[size_t(index) + 1].left : own.right;
      boxes[size_t(index)] = {left, bounds.top, right, bounds.bottom};
      previousRight.reset();
    } else {
      boxes[size_t(index)] = {left, bounds.top, own.right, bounds.bottom};
      previousRight = own.right;
    }
  }
  return true;
}

// Callers pass only the last character of a line, so a line ending in ".)" does not count as a
// sentence end.
bool PdfPageTextBuilder::_isSentenceTerminator(QChar character) {
  static constexpr char16_t kTerminators[] = {u'.',      u'?',      u'!',      u'\u3002', u'\uFF0E',
                                              u'\uFF1F', u'\uFF01', u'\uFF1A', u';',      u'\uFF1B'};
  return std::find(std::begin(kTerminators), std::end(kTerminators), character.unicode()) !=
         std::end(kTerminators);
}
