/*
 * Holds one set shared by the whole process, created on first use.
 */
#include "services/sync/sync_history_staleness.h"

QSet<QString>& SyncHistoryStaleness::studySets() {
  static QSet<QString> sets;
  return sets;
}
