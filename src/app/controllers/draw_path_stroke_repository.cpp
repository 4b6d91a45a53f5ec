/*
 * Adapts DrawPathRepos to the StrokeRepository interface. Calls are passed straight through, with
 * arguments repacked where the two sides differ in form.
 */
#include "controllers/draw_path_stroke_repository.h"

QCoro::Task<DrawPathList> DrawPathStrokeRepository::_loadAsync(QString studySetId, QString filePathName,
                                                               PreferredPage preferredPage, PageReady onPageReady) {
  co_return co_await _repos._loadAsync(std::move(studySetId), std::move(filePathName),
                                       {.preferredPage = std::move(preferredPage), .onPageReady = std::move(onPageReady)});
}

QCoro::Task<bool> DrawPathStrokeRepository::replaceBatchAsync(DrawPathList toDelete, DrawPathList toInsert) {
  co_return co_await _repos.replaceBatchAsync(std::move(toDelete), std::move(toInsert));
}

// previous arrives by value, so its strokes can be moved into the map type DrawPathRepos takes;
// the ids are copied. Reserving first avoids rehashing while it fills.
QCoro::Task<bool> DrawPathStrokeRepository::updateBatchAsync(DrawPathList changed, StrokesById previous) {
  DrawPathsById byId;
  byId.reserve(qsizetype(previous.size()));
  for (auto& [id, stroke] : previous) byId.insert(id, std::move(stroke));
  co_return co_await _repos.updateBatchAsync(std::move(changed), std::move(byId));
}
