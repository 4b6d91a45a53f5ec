/*
 * Builds the joined text and its source indices in step, holding a line end back until the next
 * character decides on a separator, so repeated ends give at most one and a trailing end none.
 */
#include "folira/pdfium/pdf_line_joiner.h"

namespace {

bool isIdeographic(QChar unit) {
  const QChar::Script script = unit.script();
  return script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana;
}

}  // namespace

PdfLineJoiner::PdfLineJoiner(QChar separator, bool joinsIdeographs)
    : _separator(separator), _joinsIdeographs(joinsIdeographs) {}

bool PdfLineJoiner::startsLine(const QString& fullText, int index) {
  return index > 0 && index < fullText.size() && fullText[index - 1] != u' ' && fullText[index] != u' ';
}

void PdfLineJoiner::reserve(qsizetype units) {
  _written.text.reserve(units);
  _written.sources.reserve(size_t(units));
}

void PdfLineJoiner::endLine() { _lineEnded = true; }

void PdfLineJoiner::add(QChar unit, int index) {
  if (unit == u'\r' || unit == u'\n') {
    endLine();
    return;
  }
  // The mark writes nothing but stays in force across line ends until the next character, so "ab",
  // mark, CR, "c" gives "abc".
  if (unit == hyphenMark) {
    _hyphenated = true;
    return;
  }
  if (_lineEnded && _separates(unit)) {
    _written.text += _separator;
    _written.sources.push_back(noSource);
  }
  _lineEnded = false;
  _hyphenated = false;
  _written.text += unit;
  _written.sources.push_back(index);
}

bool PdfLineJoiner::_separates(QChar next) const {
  // Line ends before the first written character leave no separator.
  if (_written.text.isEmpty() || _hyphenated) return false;
  const QChar previous = _written.text.back();
  if (previous == u' ' || next == u' ') return false;
  return !_joinsIdeographs || !(isIdeographic(previous) || isIdeographic(next));
}
