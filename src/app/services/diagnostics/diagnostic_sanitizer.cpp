/*
 * Redacts and shortens diagnostic text. A text runs through a fixed list of patterns and is then
 * cut to a length; JSON values are walked recursively with the same treatment for each text in
 * them. Apart from that, shrinkProperties cuts a whole property object down towards the upload
 * limit by giving up its bulkiest parts first, without redacting anything itself.
 */
#include "services/diagnostics/diagnostic_sanitizer.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace {

constexpr int kUploadLimit = 32768;

struct Rule {
  QRegularExpression pattern;
  QString replacement;
};

using Options = QRegularExpression::PatternOption;

// Applied in this order, each to the result of the one before. A secret's
// value may stand in quotes (the JSON form of a pair, with the key's closing
// quote before the separator), and a path under a user or system root is
// redacted at any depth; elsewhere a Windows path needs two folder levels.
const std::array<Rule, 7>& rules() {
  // The bearer rule must run before the pair rule, whose unquoted value ends at a space:
  // "Authorization: Bearer abc" first becomes "Authorization: Bearer <redacted>", then
  // "Authorization=<redacted> <redacted>". With the pair rule alone "abc" would stay. The phone
  // rule captures the character before the number to write it back, and its digit checks on both
  // sides leave longer digit runs alone.
  static const std::array<Rule, 7> all = {{
      {QRegularExpression(QStringLiteral(R"re(bearer\s+[a-z0-9._-]+)re"), Options::CaseInsensitiveOption),
       QStringLiteral("Bearer <redacted>")},
      {QRegularExpression(
           QStringLiteral(R"re((accessToken|refreshToken|token|authorization|password)"?\s*[:=]\s*(?:"(?:[^"\\]|\\.)*"|[^,\s}\]]+))re"),
           Options::CaseInsensitiveOption),
       QStringLiteral("\\1=<redacted>")},
      {QRegularExpression(QStringLiteral(R"re((^|[^\d])(1[3-9]\d{9})(?!\d))re")), QStringLiteral("\\1<phone_redacted>")},
      {QRegularExpression(QStringLiteral(R"re((smsCode|verifyCode|verificationCode|验证码)\s*[:=：]\s*\d{4,8})re"),
                          Options::CaseInsensitiveOption),
       QStringLiteral("\\1=<code_redacted>")},
      {QRegularExpression(QStringLiteral(R"re([A-Za-z]:\\(?:Users|Documents and Settings)\\[^\\\s]+(?:\\[^\\\s]+)*)re"),
                          Options::CaseInsensitiveOption),
       QStringLiteral("<path_redacted>")},
      {QRegularExpression(QStringLiteral(R"re([A-Za-z]:\\(?:[^\\\s]+\\){2,}[^\\\s]+)re")), QStringLiteral("<path_redacted>")},
      {QRegularExpression(QStringLiteral(R"re(/(?:Users|home|root|tmp|var|private)/[^/\s]+(?:/[^/\s]+)*)re")),
       QStringLiteral("<path_redacted>")},
  }};
  return all;
}

// Absent (null) reads as empty text.
QString textForm(const tk::Json& value) { return value.is_null() ? QString() : tk::json::textForm(value); }

qsizetype jsonLength(const tk::Json& value) { return tk::json::dump(value).size(); }

}  // namespace

// Redacts before cutting, because a cut could split a secret so that its pattern no longer
// matches, such as a phone number left with ten digits. The maximum therefore counts the redacted
// text.
QString DiagnosticSanitizer::sanitizeText(const QString& text, int maxLength) {
  QString result = text;
  for (const Rule& rule : rules()) result.replace(rule.pattern, rule.replacement);
  return truncate(result, maxLength);
}

QString DiagnosticSanitizer::truncate(const QString& text, int maxLength) {
  if (maxLength <= 0) return {};
  // The marker comes on top of the maximum, so a cut text is maxLength + 14 long.
  if (text.size() > maxLength) return text.left(maxLength) + QStringLiteral("...<truncated>");
  return text;
}

QString DiagnosticSanitizer::sanitizeErrorMessage(const QString& text) { return sanitizeText(text, 2000); }

QString DiagnosticSanitizer::sanitizeStackTrace(const QString& text) { return sanitizeText(text, 12000); }

// Expects an object. One within the limit comes back unchanged; a larger one gets all three keys
// written, even those it lacked, since an absent text reads as empty.
tk::Json DiagnosticSanitizer::shrinkProperties(const tk::Json& properties) {
  tk::Json copy = properties;
  if (jsonLength(copy) <= kUploadLimit) return copy;
  copy["breadcrumbs"] = tk::Json::array();
  QString stackTrace = truncate(textForm(copy.value("stackTrace", tk::Json())), 6000);
  copy["stackTrace"] = tk::toJson(stackTrace);
  copy["errorMessage"] = tk::toJson(truncate(textForm(copy.value("errorMessage", tk::Json())), 1000));
  while (jsonLength(copy) > kUploadLimit && !stackTrace.isEmpty()) {
    const QString shorter = truncate(stackTrace, int(std::floor(0.8 * double(stackTrace.size()))));
    // The marker is added anew on each pass, so the text stops shrinking at 70 characters: 0.8 *
    // 70 is 56, plus 14 is 70 again. Without this check the loop would never end when the other
    // properties alone exceed the limit; the result then stays over it.
    if (shorter.size() >= stackTrace.size()) break;
    stackTrace = shorter;
    copy["stackTrace"] = tk::toJson(stackTrace);
  }
  return copy;
}

// The maximum holds for each text on its own, not for the whole value. Object keys, numbers,
// booleans and null are copied as they are.
tk::Json DiagnosticSanitizer::sanitizeJsonTexts(const tk::Json& value, int maxLength) {
  if (value.is_string()) return tk::toJson(sanitizeText(tk::json::textForm(value), maxLength));
  if (!value.is_structured()) return value;
  tk::Json result = value.is_object() ? tk::Json::object() : tk::Json::array();
  for (auto item = value.begin(); item != value.end(); ++item) {
    if (value.is_object()) {
      result[item.key()] = sanitizeJsonTexts(item.value(), maxLength);
    } else {
      result.push_back(sanitizeJsonTexts(item.value(), maxLength));
    }
  }
  return result;
}
