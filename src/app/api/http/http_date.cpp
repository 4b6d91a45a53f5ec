/*
 * Matches the trimmed text against three anchored patterns in turn and hands the captured parts to
 * utc(), which checks them and builds the time. Text that fits no pattern gives none. The weekday
 * is matched as letters only and not compared with the date.
 */
#include "api/http/http_date.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// "Nov" has index 10 and gives 11. An unknown name has index -1 and gives 0, which makes the QDate
// in utc() invalid.
int monthNumber(const QString& name) {
  static const QStringList months = {"jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};
  return static_cast<int>(months.indexOf(name.toLower())) + 1;
}

// Two-digit years of the obsolete form: 70–99 are the 1900s.
int fullYear(const QString& digits) {
  const int year = digits.toInt();
  if (digits.size() > 2) return year;
  // "94" gives 1994 and "69" gives 2069.
  return year < 70 ? 2000 + year : 1900 + year;
}

std::optional<QDateTime> utc(int year, const QString& month, int day, const QString& hms) {
  const QDate date(year, monthNumber(month), day);
  const QTime time = QTime::fromString(hms, QStringLiteral("HH:mm:ss"));
  // The patterns check digits only, so 31 Feb or 25:00:00 gets this far and is refused here.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time, Qt::UTC);
}

}  // namespace

std::optional<QDateTime> parseHttpDate(const QString& text) {
  static const QRegularExpression imfFixdate(
      QStringLiteral(R"(^[A-Za-z]{3}, (\d{2}) ([A-Za-z]{3}) (\d{4}) (\d{2}:\d{2}:\d{2}) GMT$)"));
  static const QRegularExpression rfc850(
      QStringLiteral(R"(^[A-Za-z]+, (\d{2})-([A-Za-z]{3})-(\d{2}) (\d{2}:\d{2}:\d{2}) GMT$)"));
  static const QRegularExpression asctime(
      QStringLiteral(R"(^[A-Za-z]{3} ([A-Za-z]{3}) +(\d{1,2}) (\d{2}:\d{2}:\d{2}) (\d{4})$)"));
  const QString trimmed = text.trimmed();
  if (const auto m = imfFixdate.match(trimmed); m.hasMatch()) {
    return utc(m.captured(3).toInt(), m.captured(2), m.captured(1).toInt(), m.captured(4));
  }
  if (const auto m = rfc850.match(trimmed); m.hasMatch()) {
    return utc(fullYear(m.captured(3)), m.captured(2), m.captured(1).toInt(), m.captured(4));
  }
  // The order differs in this form: month, day, time, year. A day below 10 is padded with a second
  // space, and no zone is named.
  if (const auto m = asctime.match(trimmed); m.hasMatch()) {
    return utc(m.captured(4).toInt(), m.captured(1), m.captured(2).toInt(), m.captured(3));
  }
  return std::nullopt;
}
