#pragma once

#include <QDate>

#include <vector>

// The local calendar day of moments given in milliseconds since the epoch.
// Converting a moment to local time asks the time-zone rules each time,
// which is slow over hundreds of thousands of moments; this asks once per
// day and keeps the day's bounds, so a day of 23 or 25 hours stays one day.
// Moments of a zone change made after a day was kept still get that day.
class LocalDayLookup {
 public:
  QDate dayOf(qint64 millis);

 private:
  struct Day {
    qint64 start;
    qint64 end;
    QDate date;
  };
  // Sorted by start; days do not overlap.
  std::vector<Day> _days;
  std::size_t _last = 0;
};
