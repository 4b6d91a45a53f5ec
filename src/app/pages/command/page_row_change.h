#pragma once

#include "toolkit/sqlite/sql_types.h"

#include <QString>

#include <optional>

// One row a page edit changes: its image before and after (none where the
// row does not exist). A removed stroke keeps only its key columns here and
// its whole row in backupFile.
struct PageRowChange {
  QString table;
  std::optional<tk::SqlRow> before;
  std::optional<tk::SqlRow> after;
  QString backupFile;
};
