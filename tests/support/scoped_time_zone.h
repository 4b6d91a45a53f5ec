#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace tk::test {

// Local time of the given zone (a tz database name) for one test.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) : _previous(qgetenv("TZ")), _hadPrevious(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ScopedTimeZone() {
    if (_hadPrevious) {
      qputenv("TZ", _previous);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  QByteArray _previous;
  bool _hadPrevious;
};

}  // namespace tk::test
