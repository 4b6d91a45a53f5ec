/*
 * Holds the quick JSON writer to the exact bytes of Json::dump, and checks how it behaves on
 * strings that are not valid UTF-8.
 */
#include "toolkit/json/json_quick_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using tk::Json;
using tk::json::QuickWriter;

TEST(JsonQuickWriter, WritesWhatDumpWrites) {
  Json row = Json::object();
  row["id"] = "stroke-1";
  row["points"] = R"([{"x":0.5,"y":1.0,"pressure":0.3}])";
  row["width"] = 73.0;
  row["tiny"] = 1e-7;
  row["huge"] = 1.5e300;
  row["count"] = 3;
  row["unsigned"] = std::uint64_t(18446744073709551615u);
  row["negative"] = -4;
  row["gone"] = nullptr;
  row["on"] = true;
  row["tags"] = Json::array({"学习集", "✓ \xF0\x9F\x98\x80", Json::object(), Json::array()});
  // The length is passed because the string contains a zero character, at which a plain C string
  // would end.
  row["control \x01\x1f\x7f \b\f\n\r\t \" \\ /"] = std::string("nul \0 here", 10);
  const Json cases[] = {row, Json::array(), Json::object(), Json("only a text"), Json(2.5), Json(nullptr)};
  for (const Json& value : cases) EXPECT_EQ(QuickWriter::write(value), value.dump()) << value.dump();
}

TEST(JsonQuickWriter, LeavesTextThatIsNotUtf8ToDump) {
  for (const char* text : {"\xC0\xAF", "cut \xE4\xB8", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
    std::string out = "kept";
    EXPECT_FALSE(QuickWriter::appendString(out, text)) << text;
    // A refused string must leave the buffer untouched, with no opening quote or partial text
    // behind.
    EXPECT_EQ(out, "kept");
    EXPECT_THROW(QuickWriter::write(Json::array({"fine", text})), Json::type_error) << text;
  }
}

}  // namespace
