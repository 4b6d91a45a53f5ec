/*
 * Writes diagnostic lines to Qt's debug output and reads resident memory from Linux's statm,
 * counted there in pages; an unreadable file gives 0.
 */
#include "folira/pdfium/pdf_stage_log.h"

#include <QDebug>
#include <QFile>

#include <unistd.h>

void writePdfStageLine(const QString& line) { qDebug().noquote() << line; }

qint64 residentMemoryBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}
