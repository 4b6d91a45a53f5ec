#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Waiting in the event loop as an application's idle UI thread does: asleep
// between events. A wait that spun on processEvents() would hold a core the
// workers it waits for may share, and a thread that has spun is then
// scheduled after them, so frames timed next would wait for the CPU.
namespace idle_wait {

// Runs an event loop until `done` holds or `timeoutMs` have passed; false
// on the timeout. The loop is left each millisecond to check `done`, so
// that a state a worker changes without posting an event is seen soon.
inline bool until(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Runs the event loop for `ms` milliseconds.
inline void forMs(int ms) {
  QElapsedTimer timer;
  timer.start();
  until([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

}  // namespace idle_wait
