/*
 * Recognises a locked database by its error text, which is lowercased first, so each wording
 * searched for must be in lower case.
 */
#include "services/sync/sync_journal_writer.h"

bool isDatabaseLockedError(const QString& text) {
  const QString lower = text.toLower();
  return lower.contains(QLatin1String("database has been locked")) || lower.contains(QLatin1String("database is locked")) ||
         lower.contains(QLatin1String("sqlitedatabase locked"));
}
