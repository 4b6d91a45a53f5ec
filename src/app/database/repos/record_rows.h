#pragma once

#include "toolkit/json/json.h"
#include "toolkit/sqlite/sql_executor.h"

#include <QString>

#include <exception>
#include <optional>
#include <vector>

// Builds the records of a list read. A row its record refuses (a mistyped or
// missing value, damaged JSON in a column) is left out with a diagnostic
// line: one damaged row must not hide every other row of the list.
class RecordRows {
 public:
  template <typename Record>
  static std::vector<Record> read(const QString& table, const tk::SqlRows& rows) {
    std::vector<Record> records;
    records.reserve(rows.size());
    for (const auto& row : rows)
      if (auto record = readOne<Record>(table, row)) records.push_back(std::move(*record));
    return records;
  }
  // None for a row its record refuses.
  template <typename Record>
  static std::optional<Record> readOne(const QString& table, const tk::Json& row) {
    try {
      return Record::fromMap(row);
    } catch (const std::exception& error) {
      logSkipped(table, row, error);
      return std::nullopt;
    }
  }

 private:
  static void logSkipped(const QString& table, const tk::Json& row, const std::exception& error);
};
