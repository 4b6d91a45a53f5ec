#include "utils/local_day_lookup.h"

#include <QDateTime>

#include <algorithm>

QDate LocalDayLookup::dayOf(qint64 millis) {
  // Moments mostly come in runs of one day.
  if (_last < _days.size() && _days[_last].start <= millis && millis < _days[_last].end) return _days[_last].date;
  const auto after = std::upper_bound(_days.begin(), _days.end(), millis,
                                      [](qint64 moment, const Day& day) { return moment < day.start; });
  if (after != _days.begin() && millis < std::prev(after)->end) {
    _last = static_cast<std::size_t>(std::prev(after) - _days.begin());
    return std::prev(after)->date;
  }
  const QDate date = QDateTime::fromMSecsSinceEpoch(millis).date();
  const Day day{date.startOfDay().toMSecsSinceEpoch(), date.addDays(1).startOfDay().toMSecsSinceEpoch(), date};
  // A moment before a day's first valid time (a midnight the clocks skip)
  // is not kept: the bounds would not hold it.
  if (millis < day.start || millis >= day.end) return date;
  _last = static_cast<std::size_t>(_days.insert(after, day) - _days.begin());
  return date;
}
