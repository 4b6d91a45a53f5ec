#include "toolkit/fsrs/utc_time_text.h"

#include "toolkit/fsrs/millis_per_day.h"

#include <QDate>
#include <QRegularExpression>

namespace tk::fsrs {

namespace {

constexpr qint64 kUnixEpochJulianDay = 2'440'588;

// Floor division, so that times before 1970 fall on the right day.
qint64 floorDiv(qint64 value, qint64 divisor) {
  const qint64 quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

}  // namespace

// Card states are written and read for every answer, so both directions
// count on calendar arithmetic instead of time-zone aware date objects.
QString UtcTimeText::format(qint64 millisSinceEpoch) {
  const qint64 day = floorDiv(millisSinceEpoch, kMillisPerDay);
  const qint64 inDay = millisSinceEpoch - day * kMillisPerDay;
  const QDate date = QDate::fromJulianDay(day + kUnixEpochJulianDay);
  return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", date.year(), date.month(), date.day(),
                           int(inDay / 3'600'000), int(inDay / 60'000 % 60), int(inDay / 1000 % 60), int(inDay % 1000));
}

std::optional<qint64> UtcTimeText::parse(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(Z|([+-])(\d{2}):?(\d{2}))?$)"));
  const auto match = pattern.match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  const auto number = [&match](int group) { return match.capturedView(group).toInt(); };
  const QDate date(number(1), number(2), number(3));
  const int hours = number(4);
  const int minutes = number(5);
  const int seconds = number(6);
  if (!date.isValid() || hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
  const int millis = (match.captured(7) + QStringLiteral("000")).left(3).toInt();
  qint64 offsetMillis = 0;
  if (match.hasCaptured(9)) {
    const qint64 sign = match.capturedView(9) == QStringLiteral("-") ? -1 : 1;
    offsetMillis = sign * (number(10) * 60 + number(11)) * 60'000;
  }
  const qint64 day = date.toJulianDay() - kUnixEpochJulianDay;
  return day * kMillisPerDay + ((hours * 60 + minutes) * 60 + seconds) * 1000LL + millis - offsetMillis;
}

}  // namespace tk::fsrs
