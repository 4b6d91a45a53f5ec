/*
 * Walks a study set's strokes in rowid order: a light query reads a page of ids and point sizes,
 * the page is cut into batches by size, and the full rows of one batch are read for each step of
 * the consumer. Sizes are thus known before any points are loaded.
 */
#include "utils/draw_path_batch_reader.h"

#include "toolkit/json/json.h"

#include <QStringList>

#include <optional>

namespace {

using Batch = std::vector<QString>;

// Fills batches greedily in page order. With the limit of 5 MiB, strokes of 3, 1 and 2 MiB give
// one batch of the first two and one of the third. A stroke above the limit gets a batch to
// itself.
std::vector<Batch> cutIntoBatches(const tk::SqlRows& page) {
  std::vector<Batch> batches;
  qint64 batchBytes = 0;
  for (const auto& row : page) {
    const qint64 bytes = tk::json::optionalIntegerAt(row, "pointBytes").value_or(0);
    if (batches.empty() || batchBytes + bytes > DrawPathBatchReader::maxBatchPointBytes) {
      batches.emplace_back();
      batchBytes = 0;
    }
    batches.back().push_back(tk::json::textAt(row, "id"));
    batchBytes += bytes;
  }
  return batches;
}

QCoro::Task<tk::SqlRows> readPage(tk::SqlExecutor& executor, const QString& studySetId, std::optional<qint64> cursor) {
  // The cast to BLOB makes length count bytes; on text it would count characters.
  const QString select = QStringLiteral(
      "SELECT rowid AS cursorRowId, id, length(CAST(points AS BLOB)) AS pointBytes FROM DrawPaths WHERE ");
  const QString order = QStringLiteral(" ORDER BY rowid ASC LIMIT %1").arg(DrawPathBatchReader::pageSize);
  if (!cursor) co_return co_await executor.query(select + QStringLiteral("studySetId = ?") + order, {studySetId.toStdString()});
  co_return co_await executor.query(select + QStringLiteral("studySetId = ? AND rowid > ?") + order,
                                    {studySetId.toStdString(), *cursor});
}

QCoro::Task<tk::SqlRows> readBatch(tk::SqlExecutor& executor, const QString& studySetId, const Batch& ids) {
  QStringList marks;
  tk::SqlArgs args{studySetId.toStdString()};
  for (const auto& id : ids) {
    marks << QStringLiteral("?");
    args.push_back(id.toStdString());
  }
  // IN promises no order, so the rows are sorted by rowid again. A stroke deleted since its page
  // was read is simply absent.
  co_return co_await executor.query(
      QStringLiteral("SELECT * FROM DrawPaths WHERE studySetId = ? AND id IN (%1) ORDER BY rowid ASC").arg(marks.join(',')),
      std::move(args));
}

}  // namespace

QCoro::AsyncGenerator<tk::SqlRows> DrawPathBatchReader::readAsync(tk::SqlExecutor& executor, QString studySetId) {
  std::optional<qint64> cursor;
  while (true) {
    const tk::SqlRows page = co_await readPage(executor, studySetId, cursor);
    if (page.empty()) co_return;
    for (const Batch& batch : cutIntoBatches(page)) co_yield co_await readBatch(executor, studySetId, batch);
    // Continuing after the last rowid rather than at a row count keeps deletions between pages
    // from making the next page skip strokes.
    cursor = tk::json::integerAt(page.back(), "cursorRowId");
  }
}
