#pragma once

#include "database/db_helper.h"
#include "database/repos/record_rows.h"
#include "toolkit/json/json.h"
#include "toolkit/sqlite/sql_executor.h"

#include <QString>

#include <optional>
#include <vector>

// Base of every repository. Repositories hold no state: they reach the one
// open database through DBHelper, run on the executor a caller names (the
// database or one of its transactions) where a method takes one, and report
// writes of synced records once those writes are durable.
class ReposBase {
 public:
  // How one item of a list write is applied.
  enum class ListWrite { insert, update, remove };

  struct ListItem {
    QString id;
    QString studySetId;  // removals report the study set of the stored row
    tk::Json rowMap;     // unused for removals
  };

  // The study-set column of a table: four older tables spell it studysetId.
  static QString studySetColumn(const QString& table);

  // Below the 999 bound parameters of older SQLite builds.
  static constexpr qsizetype idsPerQuery = 900;
  // count bound-parameter marks, comma-separated, for an IN list.
  static QString placeholders(qsizetype count);

 protected:
  ReposBase() : _dbHelper(DBHelper::instance()) {}

  QCoro::Task<std::shared_ptr<tk::SqliteWorker>> getDatabase() { return _dbHelper.database(); }

  // The helpers below take the executor to run on; null names the database
  // itself, always spelled out by the repository that means it. Public
  // methods take a required executor instead wherever a caller's
  // transaction may be meant.
  //
  // Runs body on the given executor, or on the database when it is null.
  template <typename Body>
  auto onExecutor(tk::SqlExecutor* target, Body body) -> decltype(body(std::declval<tk::SqlExecutor&>()));
  // The same, but on the database the body gets a transaction of its own:
  // what it checks after its statements can still undo them.
  QCoro::Task<void> inTransaction(tk::SqlExecutor* target, std::function<QCoro::Task<void>(tk::SqlExecutor&)> body);

  // The items of a list write that inserts or updates the records.
  template <typename Record>
  static std::vector<ListItem> listItemsOf(const std::vector<Record>& records) {
    std::vector<ListItem> items;
    items.reserve(records.size());
    for (const auto& record : records) items.push_back({record.id, record.studySetId, record.toMap()});
    return items;
  }

  // Reads. Failures reach the caller.
  QCoro::Task<std::optional<tk::Json>> readRowByIdAsync(QString table, QString id, tk::SqlExecutor* target);
  QCoro::Task<tk::SqlRows> readRowsAsync(QString table, QString where, tk::SqlArgs args, QString orderBy,
                                         tk::SqlExecutor* target);
  // The same, each row built with Record::fromMap. A single read fails with
  // the row it refuses; a list read leaves such rows out (RecordRows).
  template <typename Record>
  QCoro::Task<std::optional<Record>> readRecordByIdAsync(QString table, QString id, tk::SqlExecutor* target);
  // The rows of the ids in the ids' order, an id without a row left out,
  // read a few hundred ids per query: inside a transaction each read waits
  // for the event loop to take its answer.
  QCoro::Task<tk::SqlRows> readRowsByIdsAsync(QString table, QStringList ids, tk::SqlExecutor* target);
  // The same, each row built with Record::fromMap; a row it refuses fails
  // the read, as a single read does.
  template <typename Record>
  QCoro::Task<std::vector<Record>> readRecordsByIdsAsync(QString table, QStringList ids, tk::SqlExecutor* target);
  template <typename Record>
  QCoro::Task<std::vector<Record>> readRecordsAsync(QString table, QString where, tk::SqlArgs args, QString orderBy,
                                                    tk::SqlExecutor* target);
  // A long list read from the database itself: each record is built on the
  // database's thread as its row is read, so that neither the decoding nor
  // freeing the rows falls to the event loop; rows are never held together.
  template <typename Record>
  QCoro::Task<std::vector<Record>> readLongListAsync(QString table, QString where, tk::SqlArgs args);

  // Writes. Each catches its failure, prints failureText with the error and
  // gives false. A synced record is reported after the write commits; pass an
  // empty objectType for tables that are never journaled.
  QCoro::Task<bool> insertRowAsync(QString table, QString objectType, tk::Json rowMap, QString id, QString studySetId,
                                   QString failureText, tk::SqlExecutor* target, QString conflict = {});
  QCoro::Task<bool> updateRowAsync(QString table, QString objectType, tk::Json rowMap, QString id, QString studySetId,
                                   QString failureText, tk::SqlExecutor* target);
  // Updates only the given columns of the row with that id; when a row
  // changed, reports the stored row as read back on the same executor.
  QCoro::Task<bool> updateColumnsByIdAsync(QString table, QString objectType, QString id, tk::Json columns,
                                           QString failureText, tk::SqlExecutor* target);
  // Updates only the given columns; reports nothing.
  QCoro::Task<bool> updateColumnsAsync(QString table, tk::Json columns, QString where, tk::SqlArgs whereArgs,
                                       QString failureText, tk::SqlExecutor* target);
  QCoro::Task<bool> deleteRowAsync(QString table, QString objectType, QString id, QString failureText,
                                   tk::SqlExecutor* target);
  // Deletes the rows that match and reports nothing; true when a row went.
  QCoro::Task<bool> deleteRowsAsync(QString table, QString where, tk::SqlArgs whereArgs, QString failureText,
                                    tk::SqlExecutor* target);
  // Deletes the rows that match and reports a tombstone for each.
  QCoro::Task<bool> deleteReportedRowsAsync(QString table, QString objectType, QString where, tk::SqlArgs whereArgs,
                                            QString failureText, tk::SqlExecutor* target);
  // An update of an id without a row fails the whole list: nothing written
  // is reported, and the caller's transaction is rolled back by its caller.
  QCoro::Task<bool> writeListAsync(QString table, QString objectType, ListWrite kind, std::vector<ListItem> items,
                                   QString failureText, tk::SqlExecutor* target);
  // Removes every row of a study set and reports nothing.
  QCoro::Task<bool> deleteByStudySetRowsAsync(QString table, QString studySetId, QString failureText,
                                              tk::SqlExecutor* target);

  // Statement builders; column names come from map keys and are checked
  // against the table's columns, values are always bound.
  static tk::SqlStatement insertStatement(const QString& table, const tk::Json& rowMap, const QString& conflict = {});
  // The inserts of rows, in their order; rows with the columns of the one
  // before share its statement text. The values move into the statements:
  // stroke rows hold megabytes of points.
  static std::vector<tk::SqlStatement> insertStatements(const QString& table, std::vector<tk::Json> rows);
  static tk::SqlStatement updateByIdStatement(const QString& table, const tk::Json& rowMap, const QString& id);
  static tk::SqlStatement deleteByIdStatement(const QString& table, const QString& id);
  static void reportUpsert(tk::SqlExecutor& executor, QString objectType, QString id, tk::Json rowMap,
                           QString studySetId);
  static void reportDelete(tk::SqlExecutor& executor, QString objectType, QString id, QString studySetId);
  static void logFailure(const QString& failureText, const std::exception_ptr& error);
  // The study-set id a row holds, or empty text.
  static QString studySetIdOfRow(const QString& table, const std::optional<tk::Json>& row);

 private:
  static QString selectStatement(const QString& table, const QString& where, const QString& orderBy);
  // The items whose rows are stored, each with the study set of its row.
  QCoro::Task<std::vector<ListItem>> storedItemsAsync(QString table, const std::vector<ListItem>& items,
                                                      tk::SqlExecutor& executor);

  DBHelper& _dbHelper;
};

template <typename Body>
auto ReposBase::onExecutor(tk::SqlExecutor* target, Body body) -> decltype(body(std::declval<tk::SqlExecutor&>())) {
  if (target) co_return co_await body(*target);
  auto database = co_await getDatabase();
  co_return co_await body(*database);
}

template <typename Record>
QCoro::Task<std::optional<Record>> ReposBase::readRecordByIdAsync(QString table, QString id, tk::SqlExecutor* target) {
  const auto row = co_await readRowByIdAsync(std::move(table), std::move(id), target);
  if (!row) co_return std::nullopt;
  co_return Record::fromMap(*row);
}

template <typename Record>
QCoro::Task<std::vector<Record>> ReposBase::readRecordsByIdsAsync(QString table, QStringList ids,
                                                                  tk::SqlExecutor* target) {
  const tk::SqlRows rows = co_await readRowsByIdsAsync(std::move(table), std::move(ids), target);
  std::vector<Record> records;
  records.reserve(rows.size());
  for (const auto& row : rows) records.push_back(Record::fromMap(row));
  co_return records;
}

template <typename Record>
QCoro::Task<std::vector<Record>> ReposBase::readRecordsAsync(QString table, QString where, tk::SqlArgs args,
                                                             QString orderBy, tk::SqlExecutor* target) {
  const auto rows = co_await readRowsAsync(table, std::move(where), std::move(args), std::move(orderBy), target);
  co_return RecordRows::read<Record>(table, rows);
}

template <typename Record>
QCoro::Task<std::vector<Record>> ReposBase::readLongListAsync(QString table, QString where, tk::SqlArgs args) {
  auto database = co_await getDatabase();
  std::vector<Record> records;
  co_await database->each(selectStatement(table, where, {}), std::move(args), [&records, &table](const tk::SqlRow& row) {
    if (auto record = RecordRows::readOne<Record>(table, row)) records.push_back(std::move(*record));
  });
  co_return records;
}

