#pragma once

#include "database/repos/repos_base.h"

#include <optional>
#include <vector>

// The shape the repositories of a map's free texts and background boards
// share: rows of one map in stacking order, written on the database.
template <typename Record>
class MindMapItemRepos : public ReposBase {
 public:
  // Ordered by sortIndex, then creationTime.
  QCoro::Task<std::vector<Record>> getListAsync(QString mindMapId) {
    co_return co_await readRecordsAsync<Record>(_names.table, QStringLiteral("\"mindMapId\" = ?"),
                                                {mindMapId.toStdString()},
                                                QStringLiteral("\"sortIndex\" ASC, \"creationTime\" ASC"), nullptr);
  }
  QCoro::Task<std::optional<Record>> getAsync(QString id, tk::SqlExecutor* txn = nullptr) {
    co_return co_await readRecordByIdAsync<Record>(_names.table, id, txn);
  }
  QCoro::Task<bool> insertAsync(Record record) {
    co_return co_await insertRowAsync(_names.table, _names.type, record.toMap(), record.id, record.studySetId,
                                      _names.insertFailed, nullptr);
  }
  QCoro::Task<bool> updateAsync(Record record) {
    co_return co_await updateRowAsync(_names.table, _names.type, record.toMap(), record.id, record.studySetId,
                                      _names.updateFailed, nullptr);
  }
  QCoro::Task<bool> deleteAsync(QString id, tk::SqlExecutor* txn = nullptr) {
    co_return co_await deleteRowAsync(_names.table, _names.type, id, _names.deleteFailed, txn);
  }

 protected:
  struct Names {
    QString table;
    QString type;
    QString insertFailed;
    QString updateFailed;
    QString deleteFailed;
  };
  explicit MindMapItemRepos(Names names) : _names(std::move(names)) {}

 private:
  Names _names;
};
