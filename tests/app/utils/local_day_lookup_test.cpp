#include "utils/local_day_lookup.h"

#include "support/scoped_time_zone.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

struct LocalTime {
  QDate date;
  QTime time;
};

struct ZoneCase {
  const char* zone;
  // Around the zone's odd days.
  std::vector<LocalTime> moments;
};

// Whatever order the moments come in, each gets the day that converting it
// alone gives: across a 23-hour and a 25-hour day, and on a day whose
// midnight the clocks skip.
TEST(LocalDayLookup, EachMomentGetsTheDayOfItsOwnConversion) {
  const auto at = [](int year, int month, int day, int hour, int minute, int second = 0, int ms = 0) {
    return LocalTime{QDate(year, month, day), QTime(hour, minute, second, ms)};
  };
  const std::vector<ZoneCase> cases = {
      {"Europe/Berlin",
       {at(2025, 3, 29, 23, 59, 59, 999), at(2025, 3, 30, 0, 0), at(2025, 3, 30, 3, 0), at(2025, 3, 30, 23, 59, 59, 999),
        at(2025, 3, 31, 0, 0), at(2025, 10, 26, 2, 30), at(2025, 10, 26, 23, 59, 59, 999), at(2025, 10, 27, 0, 0)}},
      {"America/Santiago",
       {at(2024, 9, 7, 23, 59, 59, 999), at(2024, 9, 8, 1, 0), at(2024, 9, 8, 12, 0), at(2024, 9, 8, 23, 59, 59, 999),
        at(2024, 9, 9, 0, 0)}},
  };
  for (const auto& [zone, moments] : cases) {
    SCOPED_TRACE(zone);
    const tk::test::ScopedTimeZone local(zone);
    LocalDayLookup lookup;
    for (const bool backwards : {false, true}) {
      for (std::size_t i = 0; i < moments.size(); ++i) {
        const LocalTime& moment = moments[backwards ? moments.size() - 1 - i : i];
        const qint64 millis = QDateTime(moment.date, moment.time).toMSecsSinceEpoch();
        EXPECT_EQ(lookup.dayOf(millis), QDateTime::fromMSecsSinceEpoch(millis).date()) << millis;
      }
    }
  }
}

}  // namespace
