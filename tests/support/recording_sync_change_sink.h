#pragma once

// Collects what repositories report to the sync journal, for assertions.
#include "database/repos/sync_change_recorder.h"

#include <vector>

namespace tk::test {

struct RecordedChange {
  QString operation;  // "upsert" or "delete"
  QString objectId;
  QString objectType;
  QString studySetId;
  tk::Json rowMap;
  // A stored upsert's way to its row.
  std::function<QCoro::Task<std::optional<tk::Json>>()> loadRowMap;
};

class RecordingSyncChangeSink : public SyncChangeSink {
 public:
  void upsert(const QString& objectId, const QString& objectType, tk::Json rowMap,
              const QString& studySetId) override {
    changes.push_back({QStringLiteral("upsert"), objectId, objectType, studySetId, std::move(rowMap), {}});
  }
  void remove(const QString& objectId, const QString& objectType, const QString& studySetId) override {
    changes.push_back({QStringLiteral("delete"), objectId, objectType, studySetId, {}, {}});
  }
  void storedUpsert(std::function<QCoro::Task<std::optional<tk::Json>>()> loadRowMap, const QString& objectId,
                    const QString& objectType, const QString& studySetId) override {
    changes.push_back({QStringLiteral("storedUpsert"), objectId, objectType, studySetId, {}, std::move(loadRowMap)});
  }

  std::vector<RecordedChange> changes;
};

// Installs a recording sink for the life of the object.
class ScopedRecordingSink {
 public:
  ScopedRecordingSink() : sink(std::make_shared<RecordingSyncChangeSink>()) { previous = SyncChangeRecorder::setSink(sink); }
  ~ScopedRecordingSink() { SyncChangeRecorder::setSink(previous); }
  std::vector<RecordedChange>& changes() { return sink->changes; }

  std::shared_ptr<RecordingSyncChangeSink> sink;

 private:
  std::shared_ptr<SyncChangeSink> previous;
};

}  // namespace tk::test
