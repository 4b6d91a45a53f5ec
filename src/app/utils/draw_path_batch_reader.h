#pragma once

#include "toolkit/sqlite/sql_executor.h"

#include <QCoroAsyncGenerator>

// Streams every stroke row of a study set in batches of bounded point text,
// so that whole study sets can be copied or sent without holding all their
// strokes at once.
class DrawPathBatchReader {
 public:
  static constexpr int pageSize = 500;
  static constexpr qint64 maxBatchPointBytes = 5 * 1024 * 1024;

  // Lazily, one batch each time the consumer advances; destroying the
  // generator stops it. The executor (the database or an open transaction)
  // must outlive the generator. Database errors end the stream with the error.
  static QCoro::AsyncGenerator<tk::SqlRows> readAsync(tk::SqlExecutor& executor, QString studySetId);
};
