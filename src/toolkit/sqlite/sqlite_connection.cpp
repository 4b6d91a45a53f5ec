#include "toolkit/sqlite/sqlite_connection.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tk {

namespace {

constexpr mode_t kOwnerOnly = 0600;

// Tightens the file to the owner's alone when it is this user's and looser.
void tightenToOwner(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 077) != 0) {
    ::fchmod(fd, kOwnerOnly);
  }
}

// A database holds the user's content: its file is the user's alone, made
// with mode 0600 and tightened where an older version left it looser, and
// so are the journal files beside it, which SQLite makes with the mode of
// the database. What cannot be opened here, sqlite3_open_v2 reports.
void keepDatabaseFilesPrivate(const QByteArray& file) {
  if (file.isEmpty() || file == ":memory:" || file.startsWith("file:")) return;
  const int database = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kOwnerOnly);
  if (database >= 0) {
    tightenToOwner(database);
    ::close(database);
  }
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const int companion = ::open((file + suffix).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (companion < 0) continue;
    tightenToOwner(companion);
    ::close(companion);
  }
}

// Enough for every statement shape a repository issues; beyond it the cache
// starts over rather than growing with ad-hoc SQL.
constexpr std::size_t kStatementCacheLimit = 256;

Json columnValue(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return static_cast<qint64>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, column);
    case SQLITE_TEXT:
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                         static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    case SQLITE_BLOB: {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
      return Json::binary(std::vector<std::uint8_t>(data, data + size));
    }
    default:
      return nullptr;
  }
}

std::vector<std::string> columnNames(sqlite3_stmt* statement) {
  const int columns = sqlite3_column_count(statement);
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) names.emplace_back(sqlite3_column_name(statement, c));
  return names;
}

// Leaves a cached statement ready for its next use whatever happened.
struct StatementReset {
  sqlite3_stmt* statement;
  ~StatementReset() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

}  // namespace

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::open(const QString& path) {
  const QByteArray file = path.toUtf8();
  keepDatabaseFilesPrivate(file);
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw SqliteError(rc, message);
  }
  sqlite3_extended_result_codes(db, 1);
  // Another program reading the file holds its lock for a moment: a write
  // waits that long instead of failing and dropping what it writes.
  sqlite3_busy_timeout(db, busyTimeoutMs);
  // A transaction that changes more pages than the cache keeps, as storing
  // thousands of pasted strokes does, would otherwise write pages out before
  // its commit: the journal synced once more first, and pages changed again
  // written twice. Its pages stay in memory up to this many (4 KiB each),
  // and the cache shrinks back to its size after the commit.
  sqlite3_exec(db, "PRAGMA cache_spill = 16384", nullptr, nullptr, nullptr);
  _db = db;
}

void SqliteConnection::close() {
  finalizeAll();
  if (_db) {
    sqlite3_close_v2(_db);
    _db = nullptr;
  }
}

void SqliteConnection::finalizeAll() {
  for (auto& [sql, statement] : _statements) sqlite3_finalize(statement);
  _statements.clear();
  _lastSql.clear();
  _lastStatement = nullptr;
}

bool SqliteConnection::step(sqlite3_stmt* statement) {
  const int rc = sqlite3_step(statement);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail();
  return rc == SQLITE_ROW;
}

void SqliteConnection::fail() { throw SqliteError(sqlite3_extended_errcode(_db), sqlite3_errmsg(_db)); }

sqlite3_stmt* SqliteConnection::prepare(const QString& sql) {
  if (!_db) throw SqliteError(SQLITE_MISUSE, "database is closed");
  if (_lastStatement && sql == _lastSql) return _lastStatement;
  std::string text = sql.toStdString();
  if (auto it = _statements.find(text); it != _statements.end()) {
    _lastSql = sql;
    _lastStatement = it->second;
    return it->second;
  }
  if (_statements.size() >= kStatementCacheLimit) finalizeAll();
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(_db, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                                    &statement, &tail);
  if (rc != SQLITE_OK) fail();
  if (!statement) throw SqliteError(SQLITE_MISUSE, "not a statement: " + text);
  try {
    requireNothingAfterTheStatement(tail, text);
  } catch (...) {
    sqlite3_finalize(statement);
    throw;
  }
  _statements.emplace(std::move(text), statement);
  _lastSql = sql;
  _lastStatement = statement;
  return statement;
}

// SQLite prepares the first statement of a text only; a second one would
// silently never run. Preparing what follows tells whitespace and comments,
// which make no statement, from SQL.
void SqliteConnection::requireNothingAfterTheStatement(const char* tail, const std::string& text) {
  sqlite3_stmt* next = nullptr;
  const int rc = sqlite3_prepare_v2(_db, tail, -1, &next, nullptr);
  sqlite3_finalize(next);
  if (rc != SQLITE_OK || next) throw SqliteError(SQLITE_MISUSE, "more than one statement in one text: " + text);
}

void SqliteConnection::bind(sqlite3_stmt* statement, const SqlArgs& args) {
  const int expected = sqlite3_bind_parameter_count(statement);
  if (expected != static_cast<int>(args.size())) {
    throw SqliteError(SQLITE_RANGE, "statement takes " + std::to_string(expected) + " arguments, " +
                                        std::to_string(args.size()) + " given");
  }
  for (int i = 0; i < expected; ++i) {
    const Json& value = args[static_cast<std::size_t>(i)];
    const int index = i + 1;
    int rc = SQLITE_OK;
    if (value.is_null()) {
      rc = sqlite3_bind_null(statement, index);
    } else if (value.is_boolean()) {
      rc = sqlite3_bind_int64(statement, index, value.get<bool>() ? 1 : 0);
    } else if (value.is_number_integer()) {
      rc = sqlite3_bind_int64(statement, index, value.get<sqlite3_int64>());
    } else if (value.is_number_float()) {
      rc = sqlite3_bind_double(statement, index, value.get<double>());
    } else if (value.is_string()) {
      // The arguments outlive the statement's run, and StatementReset clears
      // the bindings after it: SQLite need not copy a text or a blob, which
      // for stroke points is megabytes.
      const auto& text = value.get_ref<const std::string&>();
      rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    } else if (value.is_binary()) {
      const auto& bytes = value.get_binary();
      rc = sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_STATIC);
    } else {
      const std::string text = value.dump();
      rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) fail();
  }
}

SqlRows SqliteConnection::query(const QString& sql, const SqlArgs& args) {
  sqlite3_stmt* statement = prepare(sql);
  StatementReset reset{statement};
  bind(statement, args);
  const std::vector<std::string> names = columnNames(statement);
  SqlRows rows;
  while (step(statement)) {
    SqlRow row = Json::object();
    row.get_ref<Json::object_t&>().reserve(names.size());
    for (std::size_t c = 0; c < names.size(); ++c) row[names[c]] = columnValue(statement, int(c));
    rows.push_back(std::move(row));
  }
  return rows;
}

void SqliteConnection::each(const QString& sql, const SqlArgs& args,
                            const std::function<void(const SqlRow&)>& visit) {
  sqlite3_stmt* statement = prepare(sql);
  StatementReset reset{statement};
  bind(statement, args);
  const std::vector<std::string> names = columnNames(statement);
  SqlRow row = Json::object();
  for (const std::string& name : names) row[name];
  // Taken once every member is in place. A name given twice is one member,
  // which the later column sets, as in a row of query.
  std::vector<Json*> members;
  for (const std::string& name : names) members.push_back(&row[name]);
  while (step(statement)) {
    for (std::size_t c = 0; c < members.size(); ++c) *members[c] = columnValue(statement, int(c));
    visit(row);
  }
}

SqlResult SqliteConnection::execute(const QString& sql, const SqlArgs& args) {
  sqlite3_stmt* statement = prepare(sql);
  StatementReset reset{statement};
  bind(statement, args);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) fail();
  return {sqlite3_changes64(_db), sqlite3_last_insert_rowid(_db)};
}

qint64 SqliteConnection::insertSelected(const QString& selectSql, const std::vector<SqlArgs>& selections,
                                        const QString& insertSql) {
  prepare(insertSql);
  sqlite3_stmt* select = prepare(selectSql);
  // Preparing the select may have started the cache over.
  sqlite3_stmt* insert = prepare(insertSql);
  const int columns = sqlite3_column_count(select);
  if (sqlite3_bind_parameter_count(insert) != columns) {
    throw SqliteError(SQLITE_RANGE, "the insert takes " + std::to_string(sqlite3_bind_parameter_count(insert)) +
                                        " arguments, the select gives " + std::to_string(columns) + " columns");
  }
  qint64 inserted = 0;
  for (const auto& args : selections) {
    StatementReset selectReset{select};
    bind(select, args);
    while (step(select)) {
      StatementReset insertReset{insert};
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_bind_value(insert, c + 1, sqlite3_column_value(select, c)) != SQLITE_OK) fail();
      }
      step(insert);
      inserted += sqlite3_changes64(_db);
    }
  }
  return inserted;
}

std::vector<SqlResult> SqliteConnection::batch(const std::vector<SqlStatement>& statements, bool ownTransaction) {
  if (ownTransaction) execute(QStringLiteral("BEGIN IMMEDIATE"), {});
  std::vector<SqlResult> results;
  results.reserve(statements.size());
  try {
    for (const auto& statement : statements) results.push_back(execute(statement.sql, statement.args));
    if (ownTransaction) execute(QStringLiteral("COMMIT"), {});
  } catch (...) {
    if (ownTransaction && !sqlite3_get_autocommit(_db)) sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return results;
}

}  // namespace tk
