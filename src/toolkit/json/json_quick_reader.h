#pragma once

#include "toolkit/json/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace tk::json {

// Reads JSON text of the usual shape in one pass, copying the plain runs of
// a string at once where the general parser takes each byte through its
// lexer: a pulled page or a payload is megabytes of strings. What it does
// not take it leaves to the general parser, which then makes the value or
// the error: bytes that are not UTF-8, control characters, escaped
// surrogates, numbers out of double's range, a byte-order mark, any text
// that is not JSON. What it takes is the value the general parser makes,
// a repeated key included (first place, last value).
class QuickReader {
 public:
  static std::optional<Json> read(std::string_view text);

 private:
  explicit QuickReader(std::string_view text) : _p(text.data()), _end(text.data() + text.size()) {}

  bool value(Json& out);
  bool object(Json& out);
  bool array(Json& out);
  bool string(std::string& out);
  bool escape(std::string& out);
  bool multiByteCharacter(std::string& out);
  bool number(Json& out);
  bool word(std::string_view text);
  bool take(char c);
  void skipSpace();

  const char* _p;
  const char* _end;
};

}  // namespace tk::json
