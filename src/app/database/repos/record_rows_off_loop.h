#pragma once

#include "database/repos/record_rows.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent>

// The records of a large list read built on a worker, so that the event
// loop keeps turning while thousands of rows are decoded.
template <typename Record>
QCoro::Task<std::vector<Record>> readRecordsOffLoopAsync(QString table, tk::SqlRows rows) {
  co_return co_await QtConcurrent::run(
      [table = std::move(table), rows = std::move(rows)] { return RecordRows::read<Record>(table, rows); });
}
