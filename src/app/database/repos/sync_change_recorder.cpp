/*
 * Passes reports of changed records to one sink shared by the whole process. A report gets through
 * only while a sink is set and no Suppression is alive; otherwise it is dropped silently. The sink
 * and the suppression depth live in function-local statics, which the recorder's static methods
 * read on every call.
 */
#include "database/repos/sync_change_recorder.h"

namespace {

std::shared_ptr<SyncChangeSink>& currentSink() {
  static std::shared_ptr<SyncChangeSink> sink;
  return sink;
}

// A count, not a flag, so suppressions can nest: after two are opened and one is closed the depth
// is 1 and recording is still off.
int& suppressionDepth() {
  static int depth = 0;
  return depth;
}

}  // namespace

SyncChangeRecorder::Suppression::Suppression() { ++suppressionDepth(); }

SyncChangeRecorder::Suppression::~Suppression() { --suppressionDepth(); }

bool SyncChangeRecorder::isRecording() { return suppressionDepth() == 0 && currentSink() != nullptr; }

bool SyncChangeRecorder::isLocalOnlyType(const QString& objectType) {
  return objectType == QLatin1String("StudyVisualInfo") || objectType == QLatin1String("StudyDocumentVisualInfo");
}

std::shared_ptr<SyncChangeSink> SyncChangeRecorder::setSink(std::shared_ptr<SyncChangeSink> sink) {
  // Hands back the old sink, so a caller can restore it later.
  return std::exchange(currentSink(), std::move(sink));
}

void SyncChangeRecorder::recordUpsertAsync(const QString& objectId, const QString& objectType, tk::Json rowMap,
                                           const QString& studySetId) {
  // isRecording() also covers the missing sink, so it must come before currentSink() is
  // dereferenced.
  if (!isRecording() || isLocalOnlyType(objectType)) return;
  currentSink()->upsert(objectId, objectType, std::move(rowMap), studySetId);
}

void SyncChangeRecorder::recordDeleteAsync(const QString& objectId, const QString& objectType,
                                           const QString& studySetId) {
  if (!isRecording() || isLocalOnlyType(objectType) || studySetId.isEmpty()) return;
  currentSink()->remove(objectId, objectType, studySetId);
}

void SyncChangeRecorder::recordStoredUpsertAsync(std::function<QCoro::Task<std::optional<tk::Json>>()> loadRowMap,
                                                 const QString& objectId, const QString& objectType,
                                                 const QString& studySetId) {
  if (!isRecording()) return;
  // The loader is handed on without being run here.
  currentSink()->storedUpsert(std::move(loadRowMap), objectId, objectType, studySetId);
}

QCoro::Task<void> SyncChangeSink::flushWithinAsync(std::chrono::milliseconds) { co_return; }

std::vector<SyncObjectKey> SyncChangeSink::unjournaledObjectsOf(const QString&) const { return {}; }

std::vector<SyncObjectKey> SyncChangeRecorder::unjournaledObjectsOf(const QString& studySetId) {
  const auto sink = currentSink();
  return sink ? sink->unjournaledObjectsOf(studySetId) : std::vector<SyncObjectKey>{};
}

QCoro::Task<void> SyncChangeRecorder::flushQueuedChangesAsync(std::chrono::milliseconds bound) {
  // The local copy keeps the sink alive through the co_await, even if setSink replaces it
  // meanwhile.
  if (const auto sink = currentSink()) co_await sink->flushWithinAsync(bound);
}
