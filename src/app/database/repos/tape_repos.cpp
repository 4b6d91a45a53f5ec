/*
 * Reads and writes "Tapes" rows. Lookups by study set or file go through readAsync without a
 * transaction, while lookups by id and the edits use the one the caller passes in. The edits give
 * kObjectType to the base helpers and make no sync report themselves.
 */
#include "database/repos/tape_repos.h"


namespace {
const QString kTable = QStringLiteral("Tapes");
const QString kObjectType = QStringLiteral("Tape");
}  // namespace

QCoro::Task<std::vector<Tape>> TapeRepos::readAsync(QString where, tk::SqlArgs args) {
  const auto rows = co_await readRowsAsync(kTable, where, std::move(args), {}, nullptr);
  co_return RecordRows::read<Tape>(kTable, rows);
}

QCoro::Task<std::vector<Tape>> TapeRepos::getListByStudysetAsync(QString studySetId) {
  co_return co_await readAsync(QStringLiteral("\"studySetId\" = ?"), {studySetId.toStdString()});
}

QCoro::Task<std::vector<Tape>> TapeRepos::getListAsync(QString studySetId, QString filePathName) {
  co_return co_await readAsync(QStringLiteral("\"studySetId\" = ? AND \"filePathName\" = ?"),
                               {studySetId.toStdString(), filePathName.toStdString()});
}

QCoro::Task<std::vector<Tape>> TapeRepos::getListByIdsAsync(QStringList tapeIds, tk::SqlTransaction& txn) {
  // Reading through the transaction shows the tapes as its own earlier writes left them.
  co_return co_await readRecordsByIdsAsync<Tape>(kTable, std::move(tapeIds), &txn);
}

QCoro::Task<bool> TapeRepos::updateAsync(Tape tape, tk::SqlTransaction& txn) {
  co_return co_await updateRowAsync(kTable, kObjectType, tape.toMap(), tape.id, tape.studySetId,
                                    QStringLiteral("更新失败: "), &txn);
}

QCoro::Task<bool> TapeRepos::insertListAsync(std::vector<Tape> tapes, tk::SqlTransaction& txn) {
  co_return co_await writeListAsync(kTable, kObjectType, ListWrite::insert, listItemsOf(tapes),
                                    QStringLiteral("批量添加失败: "), &txn);
}

QCoro::Task<bool> TapeRepos::updateListAsync(std::vector<Tape> tapes, tk::SqlExecutor& txn) {
  // Takes any SqlExecutor, not just a transaction, so it can also run on a wrapper such as
  // UnrecordedExecutor.
  co_return co_await writeListAsync(kTable, kObjectType, ListWrite::update, listItemsOf(tapes),
                                    QStringLiteral("批量更新胶带失败: "), &txn);
}

QCoro::Task<bool> TapeRepos::deleteListAsync(QStringList tapeIds, tk::SqlTransaction& txn) {
  std::vector<ListItem> items;
  items.reserve(static_cast<std::size_t>(tapeIds.size()));
  // A removal is addressed by id alone; the other two fields of the item stay empty.
  for (const auto& id : tapeIds) items.push_back({id, {}, {}});
  co_return co_await writeListAsync(kTable, kObjectType, ListWrite::remove, std::move(items),
                                    QStringLiteral("批量删除胶带失败: "), &txn);
}

QCoro::Task<void> TapeRepos::deleteByStudySetAsync(QString studySetId) {
  // Unlike the edits above, this runs without a caller's transaction, passes no object type and
  // returns no result.
  co_await deleteByStudySetRowsAsync(kTable, studySetId, QStringLiteral("删除失败: "), nullptr);
}
