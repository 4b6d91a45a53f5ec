#pragma once

#include "toolkit/json/json.h"

#include <string>
#include <string_view>

namespace tk::json {

// Writes a value as Json::dump() does, copying the plain runs of each
// string at once where the library escapes byte by byte: a journaled row
// or a pushed payload is kilobytes of stroke text. Text that is not UTF-8
// and binary values are left to dump(), which writes them or raises.
class QuickWriter {
 public:
  static std::string write(const Json& value);
  // Appends the text as dump() writes a JSON string; false, with nothing
  // appended, for text that is not UTF-8.
  static bool appendString(std::string& out, std::string_view text);

 private:
  static bool appendValue(std::string& out, const Json& value);
};

}  // namespace tk::json
