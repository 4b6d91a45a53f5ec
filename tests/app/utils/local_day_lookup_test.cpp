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

// A year's moments in order, 37 minutes apart, and a millisecond either
// side of each local midnight, in zones that change their clocks by an
// hour in spring and autumn, skip a midnight or change by half an hour;
// besides moments outside the years the zone's offsets are read for.
TEST(LocalDayLookup, AYearOfMomentsAndMidnightsGetTheDaysOfTheirOwnConversions) {
  constexpr qint64 kStepMs = 37LL * 60 * 1000;
  for (const char* zone : {"Europe/Berlin", "America/New_York", "America/Santiago", "Australia/Lord_Howe"}) {
    SCOPED_TRACE(zone);
    const tk::test::ScopedTimeZone local(zone);
    std::vector<qint64> moments;
    const qint64 yearEnd = QDate(2026, 1, 1).startOfDay().toMSecsSinceEpoch();
    for (qint64 millis = QDate(2025, 1, 1).startOfDay().toMSecsSinceEpoch(); millis < yearEnd; millis += kStepMs)
      moments.push_back(millis);
    for (QDate day(2025, 1, 1); day.year() == 2025; day = day.addDays(1)) {
      const qint64 midnight = day.startOfDay().toMSecsSinceEpoch();
      moments.insert(moments.end(), {midnight - 1, midnight, midnight + 1});
    }
    moments.insert(moments.end(), {-1, QDateTime(QDate(2150, 7, 1), QTime(23, 30)).toMSecsSinceEpoch()});
    LocalDayLookup lookup;
    int wrong = 0;
    for (const qint64 millis : moments) {
      if (lookup.dayOf(millis) != QDateTime::fromMSecsSinceEpoch(millis).date()) {
        ADD_FAILURE() << millis;
        if (++wrong == 5) break;
      }
    }
  }
}

}  // namespace
