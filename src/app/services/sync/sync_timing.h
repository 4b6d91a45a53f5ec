#pragma once

#include <chrono>

// Every wait of the sync engine in one place. The scale shortens or
// stretches them all (VORAZO_SYNC_TIME_SCALE, e.g. 0.01 in tests that
// would otherwise wait for minutes); the fields may be changed one by one.
struct SyncTiming {
  using Ms = std::chrono::milliseconds;

  Ms recordDebounce{600};
  // Waits before the nth retry of a journal write that met a locked
  // database; the last one repeats.
  Ms lockRetryDelays[4] = {Ms(800), Ms(1500), Ms(2500), Ms(4000)};
  Ms autoFlushDelay{3000};
  Ms drainSpacing{2200};
  Ms drainWaitAfterRateLimit{2000};
  Ms backoffLadder[3] = {Ms(15000), Ms(30000), Ms(60000)};
  Ms retryAfterMin{15000};
  Ms retryAfterMax{60000};
  // The period of the silent recovery of failed syncs.
  Ms failedSyncRecoveryPeriod{15000};
  // How long the exit waits for the journal writes still queued.
  Ms exitFlushBound{3000};
  // Rate-limited pushes in a row after which a drain stops and leaves the
  // rest to the scheduled retry.
  int rateLimitedDrainPushesMax = 3;
  // The realtime hub: silence after which the link counts as lost, the
  // client's ping period, the automatic reconnect's waits (after the last
  // one fails the link closes) and the service's own restart after that.
  Ms hubServerTimeout{120000};
  Ms hubKeepAliveInterval{15000};
  Ms hubReconnectDelays[4] = {Ms(0), Ms(2000), Ms(10000), Ms(30000)};
  Ms hubRestartDelay{5000};
  double scale = 1.0;

  Ms scaled(Ms wait) const { return Ms(static_cast<long long>(static_cast<double>(wait.count()) * scale)); }
  int scaledMs(Ms wait) const { return static_cast<int>(scaled(wait).count()); }

  static SyncTiming& current();
};
