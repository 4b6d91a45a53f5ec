#pragma once

#include <QString>
#include <QStringList>

// The content tables a study-set package carries, in the one order every
// loop over them keeps: rows are written, inserted and deleted in it.
struct StudySetPackageTables {
  static const QStringList& all();
  // Every table but BeautifiedHandwritingGlyphs, which older packages lack.
  static const QStringList& required();
  static bool isOptional(const QString& table);
  // The SQL condition, with one "?" for the study-set id, that selects the
  // set's rows of a table; ReviewRecords are reached through their cards.
  static QString studySetCondition(const QString& table);
};
