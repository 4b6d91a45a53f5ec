#pragma once

#include <QDate>
#include <QTimeZone>

#include <vector>

// The local calendar day of moments given in milliseconds since the epoch.
// Converting a moment to local time asks the time-zone rules, and the zone
// file, each time, which is slow over hundreds of thousands of moments; this
// reads the zone's offsets and transitions once for the years the moments
// fall in and finds each day by arithmetic, so a day of 23 or 25 hours stays
// one day. A lookup keeps the zone it first read.
class LocalDayLookup {
 public:
  QDate dayOf(qint64 millis);

 private:
  // The zone's offset from `from` on, until the next one.
  struct Offset {
    qint64 from;
    qint64 offsetMs;
  };

  // Reads the offsets of whole years from what is read already to the
  // moment's year.
  void _cover(qint64 millis);

  QTimeZone _zone;
  // Sorted by from; the first one starts at _from.
  std::vector<Offset> _offsets;
  qint64 _from = 0;
  qint64 _until = 0;
};
