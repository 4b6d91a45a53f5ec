#pragma once

#include <QHash>
#include <QString>

#include <algorithm>

// The largest count of a map of counts, 0 for an empty one.
inline qint64 largestCount(const QHash<QString, qint64>& counts) {
  qint64 largest = 0;
  for (const qint64 count : counts) largest = std::max(largest, count);
  return largest;
}
