/*
 * Writes timing lines to the debug output when the environment switch is on. Marks count from one
 * timer started at library load, while spans carry a timer of their own from start to finish. A
 * span's timer stays invalid while the trace is off, and that alone keeps finish silent.
 */
#include "services/diagnostics/performance_trace.h"
#include "services/diagnostics/performance_trace_span.h"

#include <QDebug>

namespace {

const QElapsedTimer& sinceLoad() {
  static const QElapsedTimer timer = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return timer;
}

// Taken when the library loads, so that marks count from there.
[[maybe_unused]] const bool gLoadTimeTaken = (sinceLoad(), true);

}  // namespace

bool PerformanceTrace::enabled() {
  // Read once; a later change of the environment has no effect in this process.
  static const bool on = qEnvironmentVariable("VORAZO_PERFORMANCE_TRACE") == QLatin1String("1");
  return on;
}

void PerformanceTrace::attach() {
  static bool attached = false;
  if (attached) return;
  attached = true;
  consoleWriter(QStringLiteral("[ZezoVeze] enabled=%1; mode=release").arg(enabled() ? "true" : "false"));
}

void PerformanceTrace::mark(const QString& name) {
  if (enabled()) consoleWriter(QStringLiteral("[ZezoVeze] %1 sinceLoadMs=%2").arg(name).arg(sinceLoad().elapsed()));
}

void PerformanceTrace::consoleWriter(const QString& line) { qDebug().noquote() << line; }

void PerformanceTrace::writeElapsed(const QString& name, const QElapsedTimer& timer) {
  // Whole microseconds: 1999 ns is written as 1.
  consoleWriter(QStringLiteral("[ZezoVeze] %1 elapsedUs=%2").arg(name).arg(timer.nsecsElapsed() / 1000));
}

void PerformanceTraceSpan::start() {
  if (PerformanceTrace::enabled()) _timer.start();
}

void PerformanceTraceSpan::finish(const QString& name) {
  if (!_timer.isValid()) return;
  PerformanceTrace::writeElapsed(name, _timer);
  // A second finish writes nothing until start runs again.
  _timer.invalidate();
}
