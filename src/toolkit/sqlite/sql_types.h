#pragma once

#include "toolkit/json/json.h"

#include <QString>

#include <stdexcept>
#include <vector>

namespace tk {

// Bound values are JSON values: null, integers, reals, texts and binary;
// a bool binds as 0/1 and an array or object binds as its JSON text.
using SqlArgs = std::vector<Json>;
// One row: column name to value, in column order. Values come back by the
// column's storage class, so an integer stays an integer even in a REAL column.
using SqlRow = Json;
using SqlRows = std::vector<SqlRow>;

struct SqlStatement {
  QString sql;
  SqlArgs args;
};

struct SqlResult {
  qint64 changes = 0;
  qint64 lastInsertRowId = 0;
};

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message) : std::runtime_error(message), _code(code) {}
  // SQLite's extended result code.
  int code() const { return _code; }
  bool isConstraintViolation() const { return (_code & 0xff) == 19; }

 private:
  int _code;
};

}  // namespace tk
