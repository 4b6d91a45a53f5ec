#pragma once

// The longest gap between two turns of the event loop while it lives, as a
// timer ticking every millisecond sees it, and the most CPU time the UI
// thread spent within one gap: on a loaded machine a gap may be the thread
// waiting for a core, its CPU time is the work that blocked the loop. The
// ticks are counted, so that a figure of UI time can leave out what they
// cost.
#include "thread_cpu_time.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

class StallMonitor {
 public:
  StallMonitor() {
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(1);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      ++_ticks;
      _longest = std::max(_longest, _clock.nsecsElapsed() - _last);
      _last = _clock.nsecsElapsed();
      const double cpu = threadCpuMs();
      _longestCpuMs = std::max(_longestCpuMs, cpu - _lastCpuMs);
      _lastCpuMs = cpu;
    });
    _clock.start();
    _timer.start();
  }
  double longestMs() const { return std::max<qint64>(0, _longest - 1'000'000) / 1e6; }
  double longestCpuMs() const { return _longestCpuMs; }
  int ticks() const { return _ticks; }

 private:
  QTimer _timer;
  QElapsedTimer _clock;
  qint64 _last = 0;
  qint64 _longest = 0;
  double _lastCpuMs = threadCpuMs();
  double _longestCpuMs = 0;
  int _ticks = 0;
};
