#pragma once

#include "toolkit/sqlite/sql_executor.h"

#include <QString>
#include <QStringList>

// Rows of a table whose column holds one of the values, read in runs of a
// few hundred bound values, so that a set with many cards costs a handful
// of queries instead of one per card. The extra condition, when given, is
// ANDed with the IN list; rows come in rowid order per run.
QCoro::Task<tk::SqlRows> rowsWithValuesIn(tk::SqlExecutor& executor, QString table, QString column, QStringList values,
                                          QString extraWhere = {}, tk::SqlArgs extraArgs = {});
