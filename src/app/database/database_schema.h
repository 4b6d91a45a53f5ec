#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The tables, indexes and triggers of note.db at the current version. The
// definitions double as the list of column names that may appear in SQL
// built from map keys.
enum class ColumnRule { key, notNull, nullable, unique };

struct ColumnDefinition {
  const char* name;
  const char* type;
  ColumnRule rule;
  // SQL text of the default (a literal), or null for none.
  const char* defaultValue;
};

struct TableDefinition {
  const char* name;
  std::vector<ColumnDefinition> columns;
  // Uniqueness over several columns, beyond the primary key.
  std::vector<QStringList> uniqueGroups = {};

  bool hasColumn(const QString& column) const;
  const ColumnDefinition* column(const QString& column) const;
  QStringList keyColumns() const;
};

struct IndexDefinition {
  const char* name;
  const char* table;
  QStringList columns;
  bool unique;
};

class DatabaseSchema {
 public:
  static constexpr int version = 24;

  static const std::vector<TableDefinition>& tables();
  static const TableDefinition& table(const QString& name);
  static const std::vector<IndexDefinition>& indexes();
  static const IndexDefinition& index(const QString& name);

  static QString createTableSql(const TableDefinition& table, bool ifNotExists);
  // Adds a column of the current schema to an older table. Some columns get
  // another default there than creation gives them: rows that were written
  // before the column existed hold values in the older unit (points) and
  // must read as such.
  static QString addColumnSql(const QString& table, const QString& column);
  static QString createIndexSql(const IndexDefinition& index);
  // The four triggers that renew a document's stroke-cache revision.
  static QStringList strokeCacheTriggerSql();
  static QStringList strokeCacheTriggerNames();

  // Quotes a table or column name for SQL. Names must come from the
  // definitions above; see checkedColumn for names from map keys.
  static QString quoted(const QString& identifier);
  // The quoted column name, or an error when the table has no such column:
  // keys of incoming maps never reach SQL unchecked.
  static QString checkedColumn(const QString& table, const QString& column);
};
