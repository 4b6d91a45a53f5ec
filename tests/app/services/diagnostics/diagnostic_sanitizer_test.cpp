/*
 * Checks the redaction, cutting and shrinking of diagnostic text by calling the sanitizer's static
 * functions directly, with no service or server. A table of texts pins down the exact result of
 * each redaction, including the neighbours that must stay untouched. The separate tests cover the
 * length limits, the size limit of a whole property map and the walk through nested JSON.
 */
#include "services/diagnostics/diagnostic_sanitizer.h"

#include <gtest/gtest.h>

namespace {

// The name becomes the last part of the test's name, so it must be unique and made of letters,
// digits or underscores, as GoogleTest requires.
struct SanitizeCase {
  const char* name;
  QString text;
  QString expected;
};

class SanitizeTextTest : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeTextTest, RedactsSecretsNumbersAndPaths) {
  // The limit of 4000 is far above the length of the texts in the table, so cutting plays no part
  // in these results.
  EXPECT_EQ(DiagnosticSanitizer::sanitizeText(GetParam().text, 4000), GetParam().expected);
}

// Several cases come in pairs that mark a boundary. Eleven digits are taken for a phone number but
// twelve are not, and a code is redacted up to its eighth digit, so 1234567890 leaves 90. A
// Windows path needs two folders before the file name, while a user folder goes at any depth. A
// colon or a quoted JSON value comes out as an equals sign and the mark. An unquoted value ends at
// a space, which is why the bearer line carries two marks.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeTextTest,
    ::testing::Values(
        SanitizeCase{"BearerThenKeyValue", "Authorization: Bearer abc.def", "Authorization=<redacted> <redacted>"},
        SanitizeCase{"KeyValueStopsAtComma", "accessToken=abc, x", "accessToken=<redacted>, x"},
        SanitizeCase{"KeyValueStopsAtBrace", "token: abc}", "token=<redacted>}"},
        SanitizeCase{"TailOfLongerKey", "refresh_token=xyz", "refresh_token=<redacted>"},
        SanitizeCase{"JsonPair", R"({"accessToken":"eyJhbGciOi.J9","user":"a"})",
                     R"({"accessToken=<redacted>,"user":"a"})"},
        SanitizeCase{"JsonPairWithSpaceInValue", R"({"password": "two words"})", R"({"password=<redacted>})"},
        SanitizeCase{"JsonPairWithEscapedQuote", R"({"refreshToken":"a\"b"})", R"({"refreshToken=<redacted>})"},
        SanitizeCase{"PhoneBetweenWords", "call 13812345678 now", "call <phone_redacted> now"},
        SanitizeCase{"PhoneAtStart", "13912345678", "<phone_redacted>"},
        SanitizeCase{"TwelveDigitsStay", "138123456789", "138123456789"},
        SanitizeCase{"ChineseCode", QString::fromUtf8("验证码：123456"), QString::fromUtf8("验证码=<code_redacted>")},
        SanitizeCase{"CodeDigitsAfterEighthStay", "smsCode=1234567890", "smsCode=<code_redacted>90"},
        SanitizeCase{"WindowsPathTwoLevels", R"(at C:\Apps\Study\note.db failed)", "at <path_redacted> failed"},
        SanitizeCase{"WindowsPathOneLevelStays", R"(C:\Temp\note.db)", R"(C:\Temp\note.db)"},
        SanitizeCase{"WindowsUserFolderAnyDepth", R"(C:\Users\alice)", "<path_redacted>"},
        SanitizeCase{"UnixHomeAnyDepth", "open /home/alice failed", "open <path_redacted> failed"},
        SanitizeCase{"UnixDeepPath", "/root/.cache/vorazo/x.bin", "<path_redacted>"},
        SanitizeCase{"SystemFolderStays", "/usr/lib/libapp.so", "/usr/lib/libapp.so"},
        SanitizeCase{"NothingToRedact", QString::fromUtf8("普通文本"), QString::fromUtf8("普通文本")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiagnosticSanitizerTest, TruncateCutsAndMarks) {
  // A limit of zero or less gives an empty text without the mark. A text exactly as long as the
  // limit stays whole, and the mark is added on top of the limit, so a cut at 4 gives 4 + 14
  // characters.
  EXPECT_EQ(DiagnosticSanitizer::truncate("abcdef", 0), "");
  EXPECT_EQ(DiagnosticSanitizer::truncate("abcdef", -3), "");
  EXPECT_EQ(DiagnosticSanitizer::truncate("abcdef", 6), "abcdef");
  EXPECT_EQ(DiagnosticSanitizer::truncate("abcdef", 4), "abcd...<truncated>");
  EXPECT_EQ(DiagnosticSanitizer::sanitizeErrorMessage(QString(2500, 'x')).size(), 2000 + 14);
}

TEST(DiagnosticSanitizerTest, ShrinkPropertiesKeepsASmallMapAsItIs) {
  // The keys are out of alphabetical order, so comparing the dumps would also show a reordering.
  const tk::Json small = {{"b", 1}, {"a", "x"}};
  EXPECT_EQ(tk::json::dump(DiagnosticSanitizer::shrinkProperties(small)), tk::json::dump(small));
}

TEST(DiagnosticSanitizerTest, ShrinkPropertiesCutsAHugeStackTrace) {
  const tk::Json big = {{"breadcrumbs", {"a", "b"}}, {"stackTrace", std::string(100000, 's')}};
  const tk::Json shrunk = DiagnosticSanitizer::shrinkProperties(big);
  EXPECT_TRUE(shrunk["breadcrumbs"].empty());
  const QString stack = tk::json::textForm(shrunk["stackTrace"]);
  // 6014 is a cut at 6000 characters plus the 14 of the mark. It is an upper bound, as the trace
  // may be cut further to fit.
  EXPECT_LE(stack.size(), 6014);
  EXPECT_TRUE(stack.endsWith("...<truncated>"));
  // The input has no errorMessage, yet the shrunk map holds one as an empty text.
  EXPECT_EQ(shrunk["errorMessage"], "");
}

TEST(DiagnosticSanitizerTest, ShrinkPropertiesStopsWhenOtherEntriesKeepItOverTheLimit) {
  // The other entry alone exceeds the limit of 32768, so no cut of the stack trace can bring the
  // map below it. The call must still return, with the trace cut down to under 100 characters and
  // the other entry left too large.
  const tk::Json big = {{"other", std::string(40000, 'o')}, {"stackTrace", std::string(20000, 's')}};
  const tk::Json shrunk = DiagnosticSanitizer::shrinkProperties(big);
  EXPECT_GT(tk::json::dump(shrunk).size(), 32768);
  EXPECT_LT(tk::json::textForm(shrunk["stackTrace"]).size(), 100);
}

TEST(DiagnosticSanitizerTest, SanitizesTextsAtAnyDepth) {
  // Texts are reached inside both an object and a list, while the number and the flag next to them
  // come through unchanged.
  const tk::Json value = {{"a", {{"b", "token=abc"}}}, {"list", {1, "/home/x/y", true}}};
  const tk::Json sanitized = DiagnosticSanitizer::sanitizeJsonTexts(value, 100);
  EXPECT_EQ(sanitized["a"]["b"], "token=<redacted>");
  EXPECT_EQ(sanitized["list"][0], 1);
  EXPECT_EQ(sanitized["list"][1], "<path_redacted>");
  EXPECT_EQ(sanitized["list"][2], true);
}

}  // namespace
