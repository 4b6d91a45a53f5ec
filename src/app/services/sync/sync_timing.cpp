/*
 * Builds the one SyncTiming on first use; a missing, malformed, zero or negative scale leaves the
 * default 1.0.
 */
#include "services/sync/sync_timing.h"

#include <QtGlobal>

SyncTiming& SyncTiming::current() {
  static SyncTiming timing = [] {
    SyncTiming fromEnvironment;
    bool ok = false;
    const double scale = qEnvironmentVariable("VORAZO_SYNC_TIME_SCALE").toDouble(&ok);
    if (ok && scale > 0) fromEnvironment.scale = scale;
    return fromEnvironment;
  }();
  return timing;
}
