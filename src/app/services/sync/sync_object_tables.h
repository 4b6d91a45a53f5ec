#pragma once

#include <QString>
#include <QStringList>

// Where the rows of each synced object type live: the table, the column
// that names the row's study set and the column that is the object's id.
// Canvas configurations travel under "<study set>::<filePathName>".
struct SyncObjectTable {
  QString table;
  QString studySetColumn;
  QString idColumn;

  // One bound study-set id selects the set's rows; review records belong
  // to their set through their card, so their study-set column is empty.
  QString studySetCondition() const;
  // Selects as "rowId" those ids of a JSON array (bound after the set's id)
  // that have rows in the set.
  QString presentIdsQuery() const;

  // Null for the local-only types and any type that has no rows here.
  static const SyncObjectTable* of(const QString& objectType);
  // Every synced type with rows, in a fixed order.
  static const QStringList& objectTypes();
  // The id column's value an object id names: a canvas configuration's
  // filePathName is the text after the first "::", or the whole id.
  static QString rowIdOf(const QString& objectType, const QString& objectId);
};
