#include "folira/pdfium/pdf_native_save_parser.h"

#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_syntax_characters.h"

#include <algorithm>

namespace {

using pdf_syntax::isDelimiter;
using pdf_syntax::isRegular;
using pdf_syntax::isWhitespace;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isUnsignedInteger(QByteArrayView text) {
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), isDigit);
}

}  // namespace

void PdfNativeSaveParser::fail(const char* what) const {
  throw PdfException(QStringLiteral("PDF 结构无法读取：%1（位置 %2）").arg(QLatin1String(what)).arg(_position));
}

void PdfNativeSaveParser::skipSpace() {
  while (_position < _bytes.size()) {
    const char c = _bytes[_position];
    if (isWhitespace(c)) {
      ++_position;
    } else if (c == '%') {
      while (_position < _bytes.size() && _bytes[_position] != '\n' && _bytes[_position] != '\r') ++_position;
    } else {
      return;
    }
  }
}

QByteArray PdfNativeSaveParser::word() {
  const qsizetype start = _position;
  while (_position < _bytes.size() && isRegular(_bytes[_position])) ++_position;
  return _bytes.sliced(start, _position - start).toByteArray();
}

PdfNativeSaveValue PdfNativeSaveParser::value() {
  skipSpace();
  if (_position >= _bytes.size()) fail("value expected");
  const char c = _bytes[_position];
  if (c == '/') return PdfNativeSaveValue::name(nameText());
  if (c == '(') return literalString();
  if (c == '[') return arrayValue();
  if (c == '<') {
    if (_position + 1 < _bytes.size() && _bytes[_position + 1] == '<') return dictionaryValue();
    return hexString();
  }
  if (isDigit(c) || c == '+' || c == '-' || c == '.') return numberOrReference();
  const QByteArray keyword = word();
  if (keyword == "true" || keyword == "false" || keyword == "null") return PdfNativeSaveValue::atom(keyword);
  fail("unknown keyword");
}

QByteArray PdfNativeSaveParser::nameText() {
  ++_position;
  return word();
}

PdfNativeSaveValue PdfNativeSaveParser::numberOrReference() {
  const QByteArray first = word();
  if (!isUnsignedInteger(first)) return PdfNativeSaveValue::atom(first);
  const qsizetype afterFirst = _position;
  skipSpace();
  const QByteArray second = word();
  if (isUnsignedInteger(second)) {
    skipSpace();
    if (word() == "R") return PdfNativeSaveValue::reference(first.toInt(), second.toInt());
  }
  _position = afterFirst;
  return PdfNativeSaveValue::atom(first);
}

PdfNativeSaveValue PdfNativeSaveParser::literalString() {
  const qsizetype start = _position;
  int depth = 0;
  while (_position < _bytes.size()) {
    const char c = _bytes[_position++];
    if (c == '\\') {
      ++_position;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return PdfNativeSaveValue::atom(_bytes.sliced(start, _position - start).toByteArray());
    }
  }
  fail("unterminated string");
}

PdfNativeSaveValue PdfNativeSaveParser::hexString() {
  const qsizetype end = _bytes.indexOf('>', _position);
  if (end < 0) fail("unterminated hex string");
  const qsizetype start = _position;
  _position = end + 1;
  return PdfNativeSaveValue::atom(_bytes.sliced(start, _position - start).toByteArray());
}

PdfNativeSaveValue PdfNativeSaveParser::arrayValue() {
  ++_position;
  PdfNativeSaveValue array = PdfNativeSaveValue::array();
  while (true) {
    skipSpace();
    if (_position >= _bytes.size()) fail("unterminated array");
    if (_bytes[_position] == ']') {
      ++_position;
      return array;
    }
    array.items.push_back(value());
  }
}

PdfNativeSaveValue PdfNativeSaveParser::dictionaryValue() {
  _position += 2;
  PdfNativeSaveValue dictionary = PdfNativeSaveValue::dictionary();
  while (true) {
    skipSpace();
    if (_position >= _bytes.size()) fail("unterminated dictionary");
    if (_bytes.sliced(_position).startsWith(">>")) {
      _position += 2;
      return dictionary;
    }
    if (_bytes[_position] != '/') fail("dictionary key expected");
    QByteArray key = nameText();
    dictionary.entries.emplace_back(std::move(key), value());
  }
}

bool PdfNativeSaveParser::accept(QByteArrayView keyword) {
  skipSpace();
  const QByteArrayView rest = _bytes.sliced(_position);
  if (!rest.startsWith(keyword)) return false;
  if (rest.size() > keyword.size() && isRegular(rest[keyword.size()])) return false;
  _position += keyword.size();
  return true;
}

void PdfNativeSaveParser::expect(QByteArrayView keyword) {
  if (!accept(keyword)) fail(keyword.toByteArray().constData());
}

qint64 PdfNativeSaveParser::integer() {
  skipSpace();
  const QByteArray text = word();
  bool ok = false;
  const qint64 result = text.toLongLong(&ok);
  if (!ok) fail("integer expected");
  return result;
}

qsizetype PdfNativeSaveParser::streamDataStart() {
  if (_bytes.sliced(_position).startsWith("\r\n")) return _position + 2;
  if (_position < _bytes.size() && (_bytes[_position] == '\n' || _bytes[_position] == '\r')) return _position + 1;
  return _position;
}
