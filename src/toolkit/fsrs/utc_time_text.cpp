#include "toolkit/fsrs/utc_time_text.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace tk::fsrs {

QString UtcTimeText::format(qint64 millisSinceEpoch) {
  return QDateTime::fromMSecsSinceEpoch(millisSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs);
}

std::optional<qint64> UtcTimeText::parse(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(Z|([+-])(\d{2}):?(\d{2}))?$)"));
  const auto match = pattern.match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  const auto number = [&match](int group) { return match.captured(group).toInt(); };
  const QDate date(number(1), number(2), number(3));
  const QTime time(number(4), number(5), number(6));
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  const int millis = (match.captured(7) + QStringLiteral("000")).left(3).toInt();
  qint64 offsetMillis = 0;
  if (match.hasCaptured(9)) {
    const qint64 sign = match.captured(9) == QStringLiteral("-") ? -1 : 1;
    offsetMillis = sign * (number(10) * 60 + number(11)) * 60'000;
  }
  const QDateTime utc(date, time, QTimeZone::utc());
  return utc.toMSecsSinceEpoch() + millis - offsetMillis;
}

}  // namespace tk::fsrs
