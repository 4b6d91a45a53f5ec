/*
 * Joins text across messages before cutting it at the separator: "a", 0x1E, "b" yields "a" and
 * keeps "b" buffered.
 */
#include "api/hub/hub_record_framing.h"

QStringList HubRecordFraming::take(const QString& received) {
  _buffer += received;
  QStringList records;
  qsizetype start = 0;
  for (qsizetype end = _buffer.indexOf(kSeparator); end >= 0; end = _buffer.indexOf(kSeparator, start)) {
    records << _buffer.mid(start, end - start);
    start = end + 1;
  }
  _buffer.remove(0, start);
  return records;
}
