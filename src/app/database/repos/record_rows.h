#pragma once

#include "toolkit/json/json.h"
#include "toolkit/sqlite/sql_executor.h"

#include <QString>

#include <exception>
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
    for (const auto& row : rows) {
      try {
        records.push_back(Record::fromMap(row));
      } catch (const std::exception& error) {
        logSkipped(table, row, error);
      }
    }
    return records;
  }

 private:
  static void logSkipped(const QString& table, const tk::Json& row, const std::exception& error);
};
