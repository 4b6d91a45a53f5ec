#pragma once

#include "database/repos/record_rows.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent>

// The records of a large list read built on a worker, so that the event
// loop keeps turning while thousands of rows are decoded.
template <typename Record>
QCoro::Task<std::vector<Record>> readRecordsOffLoopAsync(QString table, tk::SqlRows rows) {
  // A future hands out copies of its result; the records come back behind a
  // pointer and are moved out, and the rows are freed on the worker.
  const auto records = co_await QtConcurrent::run([table = std::move(table), rows = std::move(rows)]() mutable {
    auto read = std::make_shared<std::vector<Record>>(RecordRows::read<Record>(table, rows));
    tk::SqlRows().swap(rows);
    return read;
  });
  co_return std::move(*records);
}
