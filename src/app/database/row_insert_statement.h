#pragma once

#include "toolkit/sqlite/sql_types.h"

#include <QString>

// The INSERT of one row of `table`, its keys as the columns. A key that is no
// column of the table throws before any SQL is built from it.
tk::SqlStatement rowInsertStatement(const QString& table, const tk::SqlRow& row);
