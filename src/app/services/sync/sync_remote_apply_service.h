#pragma once

#include "services/sync/pulled_sync_change.h"
#include "services/sync/sync_local_store.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// Writes changes that other devices pushed into the local database. This
// part brings a pulled page to the current content form before anything is
// downloaded or written: tapes written before they kept their own
// coordinate space take it from their document, in the same page or in the
// database.
class SyncRemoteApplyService {
 public:
  struct MigratedPage {
    // The page in its order, without the quarantined changes.
    std::vector<PulledSyncChange> changes;
    std::vector<PulledSyncChange> quarantined;
  };

  // A payload newer than this client understands raises FormatError and
  // fails the page, which is pulled again after an upgrade. A malformed one
  // (text that is not JSON where the page needs it, a document type that is
  // not a number, a row the ladder cannot read) would fail every later
  // pull at the same page, so it is left out instead: its revision is
  // recorded and the set's setting is flagged.
  QCoro::Task<MigratedPage> _migratePageToCurrentAsync(std::vector<PulledSyncChange> changes);

  QCoro::Task<PulledSyncChange> _migratePulledChangeToCurrentAsync(PulledSyncChange change,
                                                                   QHash<QString, int> incomingSpaces);
  // The space of a document upsert (2 for an infinite canvas, else 0) and
  // its name; raises FormatError for a payload that cannot be read.
  static std::optional<int> _documentCoordinateSpace(const PulledSyncChange& change, QString& filePathName);
  QCoro::Task<std::optional<int>> _resolveTapeCoordinateSpaceAsync(PulledSyncChange change);
  static QString _payloadFilePathName(const QString& payloadJson);
  static QString _syncDocumentKey(const QString& studySetId, const QString& filePathName);

 private:
  SyncLocalStore _store;
};
