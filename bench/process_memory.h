#pragma once

// This process's memory as Linux counts it.
#include <QByteArray>
#include <QFile>

// A field of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:").
inline qint64 statusKilobytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').front().toLongLong();
  }
  return 0;
}

// Peak resident memory counted from now on (Linux resets it on request).
inline void resetPeakMemory() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}
