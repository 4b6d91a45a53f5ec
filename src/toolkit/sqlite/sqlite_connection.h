#pragma once

#include "toolkit/sqlite/sql_types.h"

#include <functional>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace tk {

// One sqlite3 handle with its cache of prepared statements. Not safe across
// threads: SqliteWorker uses it on its job thread only.
class SqliteConnection {
 public:
  // How long a statement waits for another connection's lock on the file.
  static constexpr int busyTimeoutMs = 2000;

  SqliteConnection() = default;
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  void open(const QString& path);
  void close();
  SqlRows query(const QString& sql, const SqlArgs& args);
  // Hands the rows to visit one at a time in a single row object that each
  // row overwrites: a long list is turned into what the caller keeps row by
  // row, and its rows are never held together.
  void each(const QString& sql, const SqlArgs& args, const std::function<void(const SqlRow&)>& visit);
  SqlResult execute(const QString& sql, const SqlArgs& args);
  std::vector<SqlResult> batch(const std::vector<SqlStatement>& statements, bool ownTransaction);
  // For each selection, runs the select with those arguments and the insert
  // once per row it gives, with the row's values as the insert's arguments;
  // answers how many rows were inserted. Unlike INSERT … SELECT on one
  // table, which SQLite first copies whole into a temporary table, every row
  // goes straight from the read to the write. A select that reads the table
  // being written finds its rows by key, so that it never meets a new one.
  qint64 insertSelected(const QString& selectSql, const std::vector<SqlArgs>& selections, const QString& insertSql);

 private:
  sqlite3_stmt* prepare(const QString& sql);
  void requireNothingAfterTheStatement(const char* tail, const std::string& text);
  void bind(sqlite3_stmt* statement, const SqlArgs& args);
  // True with a row to read, false when the statement is done.
  bool step(sqlite3_stmt* statement);
  void finalizeAll();
  [[noreturn]] void fail();

  sqlite3* _db = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> _statements;
  // Batches repeat one statement many times; this spares the lookup.
  QString _lastSql;
  sqlite3_stmt* _lastStatement = nullptr;
};

}  // namespace tk
