#include "utils/local_day_lookup.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;
// The years in which the zone's offsets give the day local time gives
// (before 1970 a zone set as a rule, not a file, can differ). Moments out
// of them, which only malformed rows hold, are converted one by one.
const qint64 kEarliestCovered = 0;
const qint64 kLatestCovered = QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
const qint64 kEpochJulianDay = QDate(1970, 1, 1).toJulianDay();

qint64 startOfUtcYear(int year) { return QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch(); }

int utcYearOf(qint64 millis) { return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC).date().year(); }

qint64 floorDiv(qint64 a, qint64 b) { return a / b - (a % b < 0 ? 1 : 0); }

}  // namespace

QDate LocalDayLookup::dayOf(qint64 millis) {
  if (millis < kEarliestCovered || millis >= kLatestCovered) return QDateTime::fromMSecsSinceEpoch(millis).date();
  if (_offsets.empty() || millis < _from || millis >= _until) _cover(millis);
  const auto after = std::upper_bound(_offsets.begin(), _offsets.end(), millis,
                                      [](qint64 moment, const Offset& offset) { return moment < offset.from; });
  return QDate::fromJulianDay(kEpochJulianDay + floorDiv(millis + std::prev(after)->offsetMs, kDayMs));
}

void LocalDayLookup::_cover(qint64 millis) {
  if (_offsets.empty()) {
    _zone = QTimeZone::systemTimeZone();
    _from = startOfUtcYear(utcYearOf(millis));
    _until = _from;
  }
  _from = std::min(_from, startOfUtcYear(utcYearOf(millis)));
  _until = std::min(kLatestCovered, std::max(_until, startOfUtcYear(utcYearOf(millis) + 1)));
  const auto utc = [](qint64 moment) { return QDateTime::fromMSecsSinceEpoch(moment, Qt::UTC); };
  _offsets = {{_from, 1000LL * _zone.offsetFromUtc(utc(_from))}};
  // Each is asked for from a millisecond after the one before: asked for
  // from a transition itself, Qt stops at the last one its zone file lists,
  // before those of the rule that follows them.
  for (qint64 after = _from;;) {
    const QTimeZone::OffsetData next = _zone.nextTransition(utc(after));
    if (!next.atUtc.isValid() || next.atUtc.toMSecsSinceEpoch() >= _until) break;
    _offsets.push_back({next.atUtc.toMSecsSinceEpoch(), 1000LL * next.offsetFromUtc});
    after = next.atUtc.toMSecsSinceEpoch() + 1;
  }
}
