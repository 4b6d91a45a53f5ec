/*
 * Turns a batch of local object changes into rows of the pending queue, with one run per study
 * set. The steps build on each other: sets that do not sync drop out, payloads are cleaned on a
 * worker, each set's run is planned in memory, and the runs then go to the store in one write. A
 * JournalSet carries a set's entries, generation and staged copies through these steps. The
 * objects of the batch count as locally held until the coroutine ends, so a pull that runs
 * meanwhile can ask which of them have a change under way.
 */
#include "services/sync/study_set_sync_service.h"

#include "database/db_helper.h"
#include "database/repos/sync_change_recorder.h"
#include "services/sync/sync_object_tables.h"
#include "services/sync/sync_payload_migration.h"
#include "api/models/sync_protocol.h"
#include "api/models/sync_wire_reading.h"
#include "toolkit/async/off_loop.h"
#include "toolkit/async/outcome.h"
#include "toolkit/json/json_quick_writer.h"
#include "base/stack_trace.h"

#include <QDebug>
#include <QUuid>

#include <algorithm>
#include <map>

// The changes of one study set in a run, and what journaling them makes.
struct StudySetSyncService::JournalSet {
  // Starts with the change alone; _cleanPayloadsAsync fills in the other fields, and planning then
  // turns the entry into a row, a recorded failure or nothing.
  struct Entry {
    SyncObjectChange change;
    QString payloadJson;
    // The cleaned payload, kept only for a change that may name files.
    tk::Json payload;
    // Decides whether the id of the entry's row goes into currentFormIds.
    bool inCurrentForm = false;
    // Set when cleaning threw: the entry then takes no part in the lookups and makes no row, but
    // marks the set as failed.
    std::exception_ptr failure;
  };

  QString studySetId;
  // Read before the setting is awaited and compared again just before the write, so a reset at any
  // point between them discards the run.
  qint64 generation = 0;
  SyncStudySetSetting setting;
  // Stays empty unless an entry may name files; cleaning hands it to _sanitizePayload.
  std::optional<QString> storedDirectory;
  std::vector<Entry> entries;
  // Moved away when the set is submitted; what is needed of it afterwards has to be noted in the
  // other fields first.
  SyncJournalRun run;
  // The copies staged for the run, given up again when it is not written.
  std::vector<SyncStagedRef> acquired;
  // The run's rows whose payload text a push sends as it is.
  QSet<QString> currentFormIds;
  // Whether planning left a row to add, noted before the run is moved away.
  bool journaled = false;
  // Handed to the write: the set's generation held until then.
  bool submitted = false;
  // An entry failed: the set stays failed whatever the others do.
  bool failed = false;
};

namespace {

void appendRefs(std::vector<SyncStagedRef>& to, const std::vector<SyncStagedRef>& refs) {
  to.insert(to.end(), refs.begin(), refs.end());
}

// What is known of the objects of one type in a run before any is written.
struct JournaledObjects {
  // Keyed by object id, as read before the run; rows the run makes itself are tracked apart and
  // take precedence.
  QHash<QString, SyncPendingChange> pending;
  // An object without an entry counts as revision 0.
  QHash<QString, qint64> revisions;
  // Filled for upserts only, since a delete is journaled whether or not its object still has a
  // row.
  QSet<QString> present;
};

}  // namespace

// A payload or staging error costs only its own entry, while an error that escapes the planning of
// one set stops the whole batch: no set is written, the staged copies are released and the error
// goes to the caller.
QCoro::Task<void> StudySetSyncService::enqueueObjectChangesAsync(std::vector<SyncObjectChange> changes,
                                                                 bool scheduleFlush) {
  // Declared before journaling and so destroyed after it: the deleter of journaling still works on
  // this service's members.
  const auto self = shared();
  // Must come before the changes are moved on and before the first co_await, or a pull could slip
  // in while the objects are not marked as held.
  const auto journaling = _holdWhileJournaled(changes);
  std::vector<JournalSet> sets = co_await _syncingSetsOfRunAsync(std::move(changes));
  if (sets.empty()) co_return;
  co_await _cleanPayloadsAsync(sets);
  QSet<QString> written;
  std::exception_ptr failure;
  try {
    std::vector<SyncJournalRun> runs;
    for (JournalSet& set : sets) {
      co_await _planJournalRunAsync(set);
      // A copy, because the run takes its own list along when it is moved into the write.
      set.acquired = set.run.staged;
      set.journaled = !set.run.added.empty();
      // A reset of the set while its files were staged wins.
      set.submitted = set.generation == _currentGeneration(set.studySetId);
      if (set.submitted) runs.push_back(std::move(set.run));
    }
    // Holds the ids of the sets whose run was written; a submitted set can be absent from it.
    written = co_await _store.writeJournalRunAsync(std::move(runs));
    for (const JournalSet& set : sets) {
      if (written.contains(set.studySetId)) _journaledInCurrentForm.unite(set.currentFormIds);
    }
  } catch (...) {
    // A catch block cannot co_await, so the error is kept and the copies are released further
    // down.
    failure = std::current_exception();
  }
  // A submitted run whose set stopped syncing gave its copies up itself;
  // a plan cut short by the failure holds its copies in its run still.
  std::vector<SyncStagedRef> unwritten;
  // With sets A, B and C and an error while B is staging, A gives up its acquired list, B the refs
  // still in its run, and C has none. Without an error only the sets that were not submitted are
  // gathered.
  for (const JournalSet& set : sets) {
    if (failure || !set.submitted) appendRefs(unwritten, set.acquired.empty() ? set.run.staged : set.acquired);
  }
  if (failure) {
    // Best effort: the start-up clean-up takes what is left.
    co_await tk::awaitOutcome(_store.releaseStagedRefsAsync(std::move(unwritten)));
    // An error of the release above stays in its outcome, so the caller sees the one that stopped
    // the run.
    std::rethrow_exception(failure);
  }
  co_await _store.releaseStagedRefsAsync(std::move(unwritten));
  for (const JournalSet& set : sets) {
    // A written run may hold no row, for instance when the objects of all its upserts are gone;
    // status and flush are then left alone.
    if (!written.contains(set.studySetId) || !set.journaled) continue;
    // A failed set keeps the error saved for it instead of turning to pending, yet the rows of its
    // other entries are still flushed below.
    if (!set.failed && !_isInitialSnapshotIncomplete(set.setting)) {
      co_await _writeStatusAsync(
          {set.studySetId, set.generation, {.status = StudySetSyncStatus::pending, .replaceErrors = false}});
    }
    if (scheduleFlush) _scheduleAutoFlush(set.studySetId);
  }
}

// One setting read per set; the sets that do not sync drop out with their
// changes, which write nothing and change no status.
QCoro::Task<std::vector<StudySetSyncService::JournalSet>> StudySetSyncService::_syncingSetsOfRunAsync(
    std::vector<SyncObjectChange> changes) {
  std::vector<JournalSet> sets;
  QHash<QString, qsizetype> indexOf;
  for (SyncObjectChange& change : changes) {
    if (!indexOf.contains(change.studySetId)) {
      // Read before the wait for the setting, so that a reset during that wait shows up as a
      // mismatch later.
      const qint64 generation = _currentGeneration(change.studySetId);
      const SyncStudySetSetting setting = co_await _store.getSettingAsync(change.studySetId);
      const bool syncs = setting.syncEnabled && !setting.syncPaused;
      // The value -1 remembers a set that does not sync. For changes of A, B and A with B paused,
      // A gets 0 and B gets -1, and the second change of A needs no further read.
      indexOf.insert(change.studySetId, syncs ? static_cast<qsizetype>(sets.size()) : -1);
      if (syncs) sets.push_back({.studySetId = change.studySetId, .generation = generation, .setting = setting});
    }
    const qsizetype index = indexOf.value(change.studySetId);
    // Entries keep the order of the changes, on which planning relies to let the last change of an
    // object win.
    if (index >= 0) sets[static_cast<std::size_t>(index)].entries.push_back({std::move(change)});
  }
  for (JournalSet& set : sets) {
    const bool namesFiles = std::any_of(set.entries.begin(), set.entries.end(), [](const JournalSet::Entry& entry) {
      return _mayReferToFiles(entry.change.objectType, *entry.change.row);
    });
    if (namesFiles) set.storedDirectory = co_await _resolveStudySetDirAsync(set.studySetId, tk::Json::object());
  }
  co_return sets;
}

// One pass on a worker: every payload is cleaned and encoded there, so that
// a run of thousands never holds the event loop.
QCoro::Task<void> StudySetSyncService::_cleanPayloadsAsync(std::vector<JournalSet>& sets) {
  // Holds all the worker needs, so that it never reaches into the sets; the row is shared and read
  // only, not copied.
  struct Job {
    QString objectType;
    QString operation;
    std::shared_ptr<const tk::Json> row;
    std::optional<QString> storedDirectory;
  };
  struct Cleaned {
    QString text;
    tk::Json payload;
    bool inCurrentForm = false;
    std::exception_ptr failure;
  };
  std::vector<Job> jobs;
  for (const JournalSet& set : sets) {
    for (const auto& entry : set.entries) {
      jobs.push_back({entry.change.objectType, entry.change.operation, entry.change.row, set.storedDirectory});
    }
  }
  std::vector<Cleaned> cleaned = co_await tk::offLoop([jobs = std::move(jobs)] {
    std::vector<Cleaned> results(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const Job& job = jobs[i];
      // Every change has to carry a row, a delete included.
      const tk::Json& row = *job.row;
      // Such a row needs no cleaning and is encoded straight from the shared object, without a
      // copy.
      const bool untouched = job.objectType != QLatin1String("StudyDocument") && !row.contains("dir") &&
                             !_mayReferToFiles(job.objectType, row);
      try {
        if (untouched) {
          results[i].text = QString::fromStdString(tk::json::QuickWriter::write(row));
          results[i].inCurrentForm = isSyncPayloadInCurrentForm(job.objectType, job.operation, row);
          // The payload stays null, which planning takes as nothing to stage.
          continue;
        }
        tk::Json payload = _sanitizePayload(job.objectType, row, job.storedDirectory);
        results[i].text = QString::fromStdString(tk::json::QuickWriter::write(payload));
        results[i].inCurrentForm = isSyncPayloadInCurrentForm(job.objectType, job.operation, payload);
        if (_mayReferToFiles(job.objectType, payload)) results[i].payload = std::move(payload);
      } catch (...) {
        // One row that cannot be encoded fails alone; the loop goes on with the rest.
        results[i].failure = std::current_exception();
      }
    }
    return results;
  });
  // Results are matched by position, so both loops must walk the same unchanged entries: if the
  // first set has 2, the second set starts at cleaned[2].
  std::size_t next = 0;
  for (JournalSet& set : sets) {
    for (auto& entry : set.entries) {
      Cleaned& result = cleaned[next++];
      entry.payloadJson = std::move(result.text);
      entry.payload = std::move(result.payload);
      entry.inCurrentForm = result.inCurrentForm;
      entry.failure = result.failure;
    }
  }
}

// The entries in order, each taking the place of the object's newest row
// as a write of its own would: of a row read before the run or of one the
// run itself made.
QCoro::Task<void> StudySetSyncService::_planJournalRunAsync(JournalSet& set) {
  SyncJournalRun& run = set.run;
  run.studySetId = set.studySetId;
  // Grouped by type so that the store is asked per type and not per change: a thousand changes of
  // two types need two rounds of lookups.
  std::map<QString, QSet<QString>> objects, upserted;
  for (const auto& entry : set.entries) {
    if (entry.failure) continue;
    objects[entry.change.objectType].insert(entry.change.objectId);
    if (entry.change.operation == QLatin1String("upsert")) {
      upserted[entry.change.objectType].insert(entry.change.objectId);
    }
  }
  std::map<QString, JournaledObjects> known;
  for (const auto& [objectType, ids] : objects) {
    const QStringList list(ids.begin(), ids.end());
    const QSet<QString>& upserts = upserted[objectType];
    JournaledObjects& objectsOfType = known[objectType];
    objectsOfType.pending = co_await _store.findPendingChangesByObjectsAsync(set.studySetId, objectType, list);
    objectsOfType.revisions = co_await _store.getObjectRevisionsAsync(set.studySetId, objectType, list);
    objectsOfType.present =
        co_await _presentSyncObjectIdsAsync(set.studySetId, objectType, QStringList(upserts.begin(), upserts.end()));
  }

  // Points into run.added, which only grows during the loop. Overtaken rows are therefore marked
  // in replaced rather than erased, which would shift the indexes.
  std::map<std::pair<QString, QString>, std::size_t> ownRows;
  std::vector<bool> replaced;
  for (auto& entry : set.entries) {
    const SyncObjectChange& change = entry.change;
    if (entry.failure) {
      co_await _recordJournalFailureAsync(set, change, entry.failure);
      continue;
    }
    JournaledObjects& objectsOfType = known[change.objectType];
    const bool upsert = change.operation == QLatin1String("upsert");
    // An upsert whose object is gone is dropped without an error.
    if (upsert && !objectsOfType.present.contains(change.objectId)) continue;
    const std::pair key{change.objectType, change.objectId};
    const auto own = ownRows.find(key);
    std::optional<SyncPendingChange> existing;
    // The run's own row goes first: by then the stored row is already listed as replaced and must
    // not be handled twice.
    if (own != ownRows.end()) existing = run.added[own->second];
    else if (const auto stored = objectsOfType.pending.constFind(change.objectId); stored != objectsOfType.pending.constEnd())
      existing = *stored;
    const bool inFlight = existing && own == ownRows.end() && _isPendingChangeInFlight(set.studySetId, existing->id);

    std::optional<StagedFiles> reused;
    StagedFiles files;
    std::exception_ptr failure;
    if (!entry.payload.is_null()) {
      try {
        reused = co_await _tryReuseBlobRefsForLightweightUpdateAsync(existing, change.objectType, change.operation,
                                                                     entry.payload, set.studySetId);
        if (reused) files = *reused;
        else files.stagedRefs = co_await _stageLocalFileRefsAsync(change.objectId, change.objectType, change.operation,
                                                                  entry.payload, set.studySetId);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    if (failure) {
      // A locked database ends the whole batch; any other error is recorded and costs this entry
      // alone.
      if (isDatabaseLockedError(StackTrace::message(failure))) std::rethrow_exception(failure);
      co_await _recordJournalFailureAsync(set, change, failure);
      continue;
    }
    // Only fresh copies are listed. Reused ones belong to the existing row and must survive if
    // this run is not written.
    if (!reused) appendRefs(run.staged, files.stagedRefs);
    if (existing) {
      const auto existingRefs = SyncStagedRef::listFromJson(existing->stagedRefsJson);
      // True when the new row carries exactly the refs of the old one, so that the copies change
      // owner and must not be released.
      const bool transferred = reused && _sameStagedRefs(reused->stagedRefs, existingRefs);
      // The running push gives the replaced row's copies up once the
      // server accepts it.
      if (transferred && inFlight) appendRefs(run.retained, existingRefs);
      if (own != ownRows.end()) {
        replaced[own->second] = true;
        // The overtaken row is never written, so its id must not be reported as being in current
        // form.
        set.currentFormIds.remove(run.added[own->second].id);
      } else {
        run.replacedIds << existing->id;
        _journaledInCurrentForm.remove(existing->id);
      }
      // Copies are released only if neither a running push nor the new row needs them.
      if (!inFlight && !transferred) appendRefs(run.released, existingRefs);
    }
    SyncPendingChange row;
    row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.studySetId = set.studySetId;
    row.objectType = change.objectType;
    row.objectId = change.objectId;
    row.operation = change.operation;
    row.baseRevision =
        _resolvePendingBaseRevision(existing, inFlight, objectsOfType.revisions.value(change.objectId, 0));
    row.requiredSyncProtocolVersion = 1;
    row.payloadSchemaVersion = payloadSchemaVersionForObjectType(change.objectType);
    row.payloadJson = std::move(entry.payloadJson);
    row.blobRefs = files.blobRefs;
    row.stagedRefsJson = SyncStagedRef::listToJson(files.stagedRefs);
    row.createdAt = QDateTime::fromMSecsSinceEpoch(_nextJournalStamp());
    if (entry.inCurrentForm) set.currentFormIds.insert(row.id);
    // Taken before the push, so size() is the index of the new row. Three upserts of one object
    // give rows 0, 1 and 2, of which 0 and 1 end up replaced and only 2 is kept.
    ownRows[key] = run.added.size();
    run.added.push_back(std::move(row));
    replaced.push_back(false);
  }
  std::vector<SyncPendingChange> kept;
  kept.reserve(run.added.size());
  for (std::size_t i = 0; i < run.added.size(); ++i) {
    if (!replaced[i]) kept.push_back(std::move(run.added[i]));
  }
  run.added = std::move(kept);
}

// Marks the set as failed and saves the error as its status; the caller goes on with the next
// entry.
QCoro::Task<void> StudySetSyncService::_recordJournalFailureAsync(JournalSet& set, const SyncObjectChange& change,
                                                                  std::exception_ptr error) {
  qWarning().noquote() << QStringLiteral("同步变更写入待同步队列失败：%1/%2，%3")
                              .arg(change.objectType, change.objectId, StackTrace::message(error));
  set.failed = true;
  co_await _saveSyncFailedStateAsync(set.studySetId, error);
}

// Counts the objects as held until the last copy of the returned pointer is gone, on an exception
// too. The deleter uses this service, which must outlive the pointer.
std::shared_ptr<void> StudySetSyncService::_holdWhileJournaled(const std::vector<SyncObjectChange>& changes) {
  auto held = std::make_shared<std::vector<std::pair<QString, SyncObjectKey>>>();
  for (const SyncObjectChange& change : changes) {
    held->emplace_back(change.studySetId, SyncObjectKey{change.objectType, change.objectId});
    // A count and not a flag, since overlapping batches, or one batch naming an object twice, hold
    // the same key.
    ++_journalingObjects[change.studySetId][held->back().second];
  }
  // A shared_ptr that owns a null pointer still runs its deleter.
  return std::shared_ptr<void>(nullptr, [this, held](void*) {
    for (const auto& [studySetId, object] : *held) {
      auto& objects = _journalingObjects[studySetId];
      // The key has to go at zero: _locallyHeldObjectsOf reads only keys, so a leftover one would
      // keep the object held.
      if (--objects[object] == 0) objects.remove(object);
      if (objects.isEmpty()) _journalingObjects.remove(studySetId);
    }
  });
}

// Joins the recorder's unjournaled objects with those being journaled now; an object found in both
// is listed twice.
std::vector<SyncObjectKey> StudySetSyncService::_locallyHeldObjectsOf(const QString& studySetId) const {
  std::vector<SyncObjectKey> objects = SyncChangeRecorder::unjournaledObjectsOf(studySetId);
  const auto journaling = _journalingObjects.constFind(studySetId);
  if (journaling != _journalingObjects.constEnd()) {
    for (auto it = journaling->constBegin(); it != journaling->constEnd(); ++it) objects.push_back(it.key());
  }
  return objects;
}

// Strictly rising, so rows made within one millisecond keep their order: with the clock and the
// last stamp both at 1000 the result is 1001, and a clock set back continues from the last stamp.
qint64 StudySetSyncService::_nextJournalStamp() {
  _lastJournalStamp = std::max(QDateTime::currentMSecsSinceEpoch(), _lastJournalStamp + 1);
  return _lastJournalStamp;
}

QCoro::Task<QSet<QString>> StudySetSyncService::_presentSyncObjectIdsAsync(QString studySetId, QString objectType,
                                                                          QStringList objectIds) {
  // Review records and canvas configurations are journaled without a
  // presence check: a record has no study-set column of its own and a
  // configuration is written before its canvas row settles.
  const SyncObjectTable* presence = SyncObjectTable::of(objectType);
  if (!presence || objectType == QLatin1String("ReviewRecord") || objectType == QLatin1String("InfiniteCanvasConfig")) {
    // Types without a table entry also pass as present.
    co_return QSet<QString>(objectIds.begin(), objectIds.end());
  }
  QSet<QString> present;
  // Reached for a type that has only deletes in the run, which then costs no database access.
  if (objectIds.isEmpty()) co_return present;
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await SyncLocalStore::queryByIdsAsync(*database, presence->presentIdsQuery(),
                                                                     {studySetId.toStdString()}, objectIds);
  for (const auto& row : rows) present.insert(sync_wire_reading::textAt(row, "rowId"));
  co_return present;
}
