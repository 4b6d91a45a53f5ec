#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QString>

#include <type_traits>
#include <utility>

// Timing points around costly steps. The trace is off unless the
// environment sets VORAZO_PERFORMANCE_TRACE=1; off, a measurement is one
// call of the action. On, each writes "[ZezoVeze] <name> elapsedUs=<n>".
class PerformanceTrace {
 public:
  static bool enabled();
  // Once per process: "[ZezoVeze] enabled=<switch>; mode=release".
  static void attach();

  template <typename Action>
  static auto measure(const QString& name, Action&& action, bool timeline = false) {
    if (!enabled()) return std::forward<Action>(action)();
    QElapsedTimer timer;
    timer.start();
    if constexpr (std::is_void_v<decltype(action())>) {
      std::forward<Action>(action)();
      writeElapsed(name, timer);
    } else {
      auto result = std::forward<Action>(action)();
      writeElapsed(name, timer);
      return result;
    }
  }

  template <typename T, typename Action>
  static QCoro::Task<T> measureAsync(QString name, Action action) {
    if (!enabled()) co_return co_await action();
    QElapsedTimer timer;
    timer.start();
    if constexpr (std::is_void_v<T>) {
      co_await action();
      writeElapsed(name, timer);
    } else {
      T result = co_await action();
      writeElapsed(name, timer);
      co_return result;
    }
  }

  // A moment worth marking, such as the first frame, with the time since
  // the library was loaded.
  static void mark(const QString& name);

  static void consoleWriter(const QString& line);

 private:
  friend class PerformanceTraceSpan;
  static void writeElapsed(const QString& name, const QElapsedTimer& timer);
};

// The trace handle a viewer holds for its viewport.
class ViewportPerformanceTrace {
 public:
  explicit ViewportPerformanceTrace(QString viewport) : _viewport(std::move(viewport)) {}
  const QString& viewport() const { return _viewport; }
  void dispose() { _viewport.clear(); }

 private:
  QString _viewport;
};
