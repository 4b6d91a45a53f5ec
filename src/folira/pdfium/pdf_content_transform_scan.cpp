#include "folira/pdfium/pdf_content_transform_scan.h"

#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_syntax_characters.h"
#include "folira/pdfium/pdf_native_flate.h"

#include <algorithm>
#include <optional>

namespace {

using pdf_syntax::isDelimiter;
using pdf_syntax::isRegular;
using pdf_syntax::isWhitespace;

// Follows one content stream after another, as the engine reads them: as
// if a space stood between them.
class Scanner {
 public:
  // False when the content cannot be followed.
  bool scan(QByteArrayView content) {
    _content = content;
    _at = 0;
    while (_at < _content.size()) {
      const char c = _content[_at];
      if (isWhitespace(c)) ++_at;
      else if (!step(c)) return false;
    }
    return true;
  }

  PdfContentTransformScan::Result result() const { return {_operators, _levels.back()}; }

 private:
  bool step(char c) {
    switch (c) {
      case '%': return skipComment();
      case '(': operand(); return skipString();
      case '/': operand(); ++_at; skipRegular(); return true;
      case '[': operand(); ++_at; ++_nesting; return true;
      case ']': ++_at; return close();
      case '<':
        operand();
        if (next() == '<') {
          _at += 2;
          ++_nesting;
          return true;
        }
        return skipHexString();
      case '>':
        if (next() != '>') return false;
        _at += 2;
        return close();
      default:
        if (!isRegular(c)) return false;
        return keyword();
    }
  }

  char next() const { return _at + 1 < _content.size() ? _content[_at + 1] : '\0'; }

  void skipRegular() {
    while (_at < _content.size() && isRegular(_content[_at])) ++_at;
  }

  bool skipComment() {
    while (_at < _content.size() && _content[_at] != '\n' && _content[_at] != '\r') ++_at;
    return true;
  }

  bool skipString() {
    int depth = 0;
    for (; _at < _content.size(); ++_at) {
      const char c = _content[_at];
      if (c == '\\') ++_at;
      else if (c == '(') ++depth;
      else if (c == ')' && --depth == 0) {
        ++_at;
        return true;
      }
    }
    return false;
  }

  bool skipHexString() {
    const qsizetype end = _content.indexOf('>', _at);
    if (end < 0) return false;
    _at = end + 1;
    return true;
  }

  // An operand other than a number begins.
  void operand() {
    if (_nesting == 0) _otherOperands = true;
  }

  bool close() {
    if (_nesting == 0) return false;
    --_nesting;
    return true;
  }

  bool keyword() {
    const qsizetype start = _at;
    skipRegular();
    const QByteArrayView word = _content.sliced(start, _at - start);
    const char first = word.front();
    const bool number = (first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.';
    if (number && _nesting == 0) _numbers.push_back(word);
    if (number) return true;
    if (isKeywordOperand(word)) {
      operand();
      return true;
    }
    // Inside an array or a dictionary an operator would be read otherwise.
    if (_nesting > 0) return false;
    const bool followed = apply(word);
    _numbers.clear();
    _otherOperands = false;
    return followed;
  }

  // Compared in place: every operator of a page is compared with these.
  template <std::size_t Length>
  static bool is(QByteArrayView word, const char (&keyword)[Length]) {
    return word.size() == qsizetype(Length - 1) && std::equal(keyword, keyword + Length - 1, word.data());
  }

  // Most operators of a page (text, colours, paths) leave the
  // transformation alone; their first letter tells most of them apart.
  static bool isKeywordOperand(QByteArrayView word) {
    const char first = word.front();
    return (first == 't' || first == 'f' || first == 'n') && (is(word, "true") || is(word, "false") || is(word, "null"));
  }

  bool apply(QByteArrayView word) {
    if (word.size() > 2) return true;
    if (is(word, "q")) {
      _levels.push_back(_levels.back());
      _operators += "q\n";
    } else if (is(word, "Q")) {
      // The engine ignores a "Q" that restores nothing.
      if (_levels.size() > 1) _levels.pop_back();
      _operators += "Q\n";
    } else if (is(word, "cm")) {
      if (_otherOperands || _numbers.size() != 6) return false;
      for (const QByteArrayView number : _numbers) _operators += number.toByteArray() + ' ';
      _operators += "cm\n";
      _levels.back() = true;
    } else if (is(word, "BI")) {
      // Picture data follows, which is not content syntax.
      return false;
    }
    return true;
  }

  QByteArrayView _content;
  qsizetype _at = 0;
  int _nesting = 0;
  // The operands since the last operator.
  std::vector<QByteArrayView> _numbers;
  bool _otherOperands = false;
  QByteArray _operators;
  // For the current graphics state and each saved one: whether a "cm" was
  // applied to it.
  std::vector<bool> _levels{false};
};

// The data of a content stream, when the save can decode it.
std::optional<QByteArray> decoded(const PdfNativeSaveFile& file, const PdfNativeSaveValue& stream) try {
  if (!stream.isReference()) return std::nullopt;
  const PdfNativeSaveFile::Object object = file.object(stream.number);
  if (!object.isStream || object.value.find("DecodeParms")) return std::nullopt;
  const PdfNativeSaveValue* filter = object.value.find("Filter");
  if (!filter) return object.streamData.toByteArray();
  const PdfNativeSaveValue named = file.resolved(*filter);
  const bool flate = (named.kind == PdfNativeSaveValue::Kind::name && named.text == "FlateDecode") ||
                     (named.isArray() && named.items.size() == 1 &&
                      named.items.front().kind == PdfNativeSaveValue::Kind::name &&
                      named.items.front().text == "FlateDecode");
  if (!flate) return std::nullopt;
  return PdfNativeFlate::inflated(object.streamData);
} catch (const PdfException&) {
  // Left to the engine, which reads what it can of a damaged file.
  return std::nullopt;
}

}  // namespace

std::optional<PdfContentTransformScan::Result> PdfContentTransformScan::scan(
    const PdfNativeSaveFile& file, const std::vector<PdfNativeSaveValue>& streams) {
  std::vector<QByteArray> data;
  for (const PdfNativeSaveValue& stream : streams) {
    std::optional<QByteArray> content = decoded(file, stream);
    if (!content) return std::nullopt;
    data.push_back(std::move(*content));
  }
  return scan(std::vector<QByteArrayView>(data.begin(), data.end()));
}

std::optional<PdfContentTransformScan::Result> PdfContentTransformScan::scan(
    const std::vector<QByteArrayView>& content) {
  Scanner scanner;
  for (const QByteArrayView stream : content)
    if (!scanner.scan(stream)) return std::nullopt;
  return scanner.result();
}
