#include "toolkit/fsrs/utc_time_text.h"

#include "toolkit/fsrs/millis_per_day.h"

#include <QDate>

namespace tk::fsrs {

namespace {

constexpr qint64 kUnixEpochJulianDay = 2'440'588;

// Floor division, so that times before 1970 fall on the right day.
qint64 floorDiv(qint64 value, qint64 divisor) {
  const qint64 quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Reads the text from its start, one expected piece after the other.
class TimeTextReader {
 public:
  explicit TimeTextReader(QStringView text) : _text(text) {}

  bool atEnd() const { return _at == _text.size(); }
  bool take(char16_t expected) {
    if (atEnd() || _text[_at] != expected) return false;
    ++_at;
    return true;
  }
  // Exactly `count` digits as a number, or nothing.
  std::optional<int> number(int count) {
    if (_text.size() - _at < count) return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
      const QChar c = _text[_at + i];
      if (!isDigit(c)) return std::nullopt;
      value = value * 10 + (c.unicode() - u'0');
    }
    _at += count;
    return value;
  }
  // The milliseconds of a fraction of one or more digits: those beyond the
  // third are dropped.
  std::optional<int> fractionMillis() {
    int value = 0;
    int digits = 0;
    for (; !atEnd() && isDigit(_text[_at]); ++_at, ++digits) {
      if (digits < 3) value = value * 10 + (_text[_at].unicode() - u'0');
    }
    if (digits == 0) return std::nullopt;
    for (; digits < 3; ++digits) value *= 10;
    return value;
  }
  std::optional<char16_t> takeSign() {
    if (take(u'+')) return u'+';
    if (take(u'-')) return u'-';
    return std::nullopt;
  }

 private:
  QStringView _text;
  qsizetype _at = 0;
};

// The offset of "Z", "+hh:mm", "+hhmm" or none, in milliseconds east of UTC.
std::optional<qint64> offsetMillis(TimeTextReader& reader) {
  if (reader.atEnd() || reader.take(u'Z')) return 0;
  const auto sign = reader.takeSign();
  if (!sign) return std::nullopt;
  const auto hours = reader.number(2);
  reader.take(u':');
  const auto minutes = reader.number(2);
  if (!hours || !minutes) return std::nullopt;
  return (*sign == u'-' ? -1 : 1) * (*hours * 60 + *minutes) * 60'000LL;
}

void putDigits(char*& out, qint64 value, int count) {
  for (int i = count - 1; i >= 0; --i, value /= 10) out[i] = char('0' + value % 10);
  out += count;
}

}  // namespace

// Card states are written and read for every answer, so both directions
// count on calendar arithmetic instead of time-zone aware date objects, and
// on reading the digits by hand.
std::string UtcTimeText::formatAscii(qint64 millisSinceEpoch) {
  const qint64 day = floorDiv(millisSinceEpoch, kMillisPerDay);
  const qint64 inDay = millisSinceEpoch - day * kMillisPerDay;
  const QDate date = QDate::fromJulianDay(day + kUnixEpochJulianDay);
  if (date.year() < 0 || date.year() > 9999) {
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", date.year(), date.month(), date.day(),
                             int(inDay / 3'600'000), int(inDay / 60'000 % 60), int(inDay / 1000 % 60),
                             int(inDay % 1000))
        .toStdString();
  }
  std::string text(24, '\0');
  char* out = text.data();
  const auto piece = [&out](qint64 value, int count, char after) {
    putDigits(out, value, count);
    *out++ = after;
  };
  piece(date.year(), 4, '-');
  piece(date.month(), 2, '-');
  piece(date.day(), 2, 'T');
  piece(inDay / 3'600'000, 2, ':');
  piece(inDay / 60'000 % 60, 2, ':');
  piece(inDay / 1000 % 60, 2, '.');
  piece(inDay % 1000, 3, 'Z');
  return text;
}

QString UtcTimeText::format(qint64 millisSinceEpoch) { return QString::fromLatin1(formatAscii(millisSinceEpoch)); }

std::optional<qint64> UtcTimeText::parse(const QString& text) {
  TimeTextReader reader(QStringView(text).trimmed());
  const auto year = reader.number(4);
  const auto month = reader.take(u'-') ? reader.number(2) : std::nullopt;
  const auto dayOfMonth = reader.take(u'-') ? reader.number(2) : std::nullopt;
  const auto hours = reader.take(u'T') ? reader.number(2) : std::nullopt;
  const auto minutes = reader.take(u':') ? reader.number(2) : std::nullopt;
  const auto seconds = reader.take(u':') ? reader.number(2) : std::nullopt;
  if (!year || !month || !dayOfMonth || !hours || !minutes || !seconds) return std::nullopt;
  std::optional<int> millis = 0;
  if (reader.take(u'.')) millis = reader.fractionMillis();
  const auto offset = millis ? offsetMillis(reader) : std::nullopt;
  if (!offset || !reader.atEnd()) return std::nullopt;
  const QDate date(*year, *month, *dayOfMonth);
  if (!date.isValid() || *hours > 23 || *minutes > 59 || *seconds > 59) return std::nullopt;
  const qint64 day = date.toJulianDay() - kUnixEpochJulianDay;
  return day * kMillisPerDay + ((*hours * 60 + *minutes) * 60 + *seconds) * 1000LL + *millis - *offset;
}

}  // namespace tk::fsrs
