#pragma once

#include "database/repos/repos_base.h"

#include <optional>

// A table of device-local state that holds one row per study set: read,
// inserted, rewritten and deleted by the study set's id, never reported to
// the sync journal.
template <typename Record>
class PerStudySetRepos : public ReposBase {
 public:
  // The first row of the study set.
  QCoro::Task<std::optional<Record>> getAsync(QString studySetId) {
    const auto rows = co_await readRowsAsync(_table, QStringLiteral("\"studySetId\" = ? LIMIT 1"),
                                             {studySetId.toStdString()}, {}, nullptr);
    if (rows.empty()) co_return std::nullopt;
    co_return Record::fromMap(rows.front());
  }

  QCoro::Task<bool> insertAsync(Record record) {
    co_return co_await insertRowAsync(_table, {}, record.toMap(), record.id, record.studySetId,
                                      QStringLiteral("添加失败: "), nullptr);
  }

  // Rewrites every column of the study set's rows; false when it has none.
  QCoro::Task<bool> updateAsync(Record record) {
    co_return co_await updateColumnsAsync(_table, record.toMap(), QStringLiteral("\"studySetId\" = ?"),
                                          {record.studySetId.toStdString()}, QStringLiteral("更新失败: "), nullptr);
  }

  // Rewrites only the given columns, so that writers of other columns of
  // the same row never undo each other; false when the set has no row.
  QCoro::Task<bool> updateColumnsOfAsync(QString studySetId, tk::Json columns) {
    co_return co_await updateColumnsAsync(_table, std::move(columns), QStringLiteral("\"studySetId\" = ?"),
                                          {studySetId.toStdString()}, QStringLiteral("更新失败: "), nullptr);
  }

  QCoro::Task<bool> deleteAsync(QString studySetId) {
    co_return co_await deleteRowsAsync(_table, QStringLiteral("\"studySetId\" = ?"), {studySetId.toStdString()},
                                       QStringLiteral("删除失败: "), nullptr);
  }

 protected:
  explicit PerStudySetRepos(QString table) : _table(std::move(table)) {}

 private:
  QString _table;
};
