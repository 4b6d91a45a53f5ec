#pragma once

#include <QElapsedTimer>
#include <QString>

// A timing point that ends somewhere else than it starts, such as a press
// and the first paint that shows it. Like PerformanceTrace::measure it is
// off unless the trace is on; finish writes the time since the last start
// once, as "[ZezoVeze] <name> elapsedUs=<n>".
class PerformanceTraceSpan {
 public:
  void start();
  void finish(const QString& name);

 private:
  QElapsedTimer _timer;
};
