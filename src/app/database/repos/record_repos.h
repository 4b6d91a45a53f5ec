#pragma once

#include "database/repos/repos_base.h"

#include <optional>

// The shape most tables of synced records share: one record per row, read,
// inserted, rewritten and deleted by its id on the executor the caller
// names, every write reported to the sync journal once it is durable.
template <typename Record>
class RecordRepos : public ReposBase {
 public:
  QCoro::Task<std::optional<Record>> getAsync(QString id, tk::SqlExecutor& executor) {
    co_return co_await readRecordByIdAsync<Record>(_names.table, id, &executor);
  }
  QCoro::Task<bool> insertAsync(Record record, tk::SqlExecutor& executor) {
    const tk::Json row = record.toMap();
    co_return co_await insertRowAsync(_names.table, _names.type, row, record.id, studySetIdOfRow(_names.table, row),
                                      _names.insertFailed, &executor);
  }
  // False when the record has no row.
  QCoro::Task<bool> updateAsync(Record record, tk::SqlExecutor& executor) {
    const tk::Json row = record.toMap();
    co_return co_await updateRowAsync(_names.table, _names.type, row, record.id, studySetIdOfRow(_names.table, row),
                                      _names.updateFailed, &executor);
  }
  // False when there is no such row.
  QCoro::Task<bool> deleteAsync(QString id, tk::SqlExecutor& executor) {
    co_return co_await deleteRowAsync(_names.table, _names.type, id, _names.deleteFailed, &executor);
  }

 protected:
  // The table, its journal type and the texts that open a failure's log line.
  struct Names {
    QString table;
    QString type;
    QString insertFailed = QStringLiteral("添加失败: ");
    QString updateFailed = QStringLiteral("更新失败: ");
    QString deleteFailed = QStringLiteral("删除失败: ");
  };
  explicit RecordRepos(Names names) : _names(std::move(names)) {}

  const QString& table() const { return _names.table; }
  const QString& type() const { return _names.type; }

 private:
  Names _names;
};
