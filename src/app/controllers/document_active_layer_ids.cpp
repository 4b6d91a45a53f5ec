/*
 * Keeps the active layer of each key in memory and in the study set's row. A write first waits for
 * the load and then queues _storeAsync, so each write starts from the entries its predecessor
 * left.
 */
#include "controllers/document_active_layer_ids.h"

#include <QUuid>

#include <algorithm>

namespace {

StudyDocumentVisualInfo emptyVisualInfo(const QString& studySetId) {
  return {.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
          .studySetId = studySetId,
          .openedDocuments = {},
          .documentOrder = {},
          .displayDocuments = {},
          .pdfViewPortWidths = {},
          .tabListVisable = true,
          .activatedViewPortIndex = 0,
          .activeLayerIds = {}};
}

}  // namespace

DocumentActiveLayerIds::DocumentActiveLayerIds(QString studySetId) : _studySetId(std::move(studySetId)) {}

QCoro::Task<> DocumentActiveLayerIds::loadAsync() {
  if (_loaded) co_return;
  auto self = shared_from_this();
  co_await _load.run([self]() -> QCoro::Task<> {
    const auto row = co_await self->_repos.getAsync(self->_studySetId);
    if (row) self->_activeLayerIds = row->activeLayerIds;
    // Set even when there is no row, so a missing row is not looked up again.
    self->_loaded = true;
  });
}

std::optional<QString> DocumentActiveLayerIds::getActiveLayerId(const QString& filePathName) const {
  const auto found = std::find_if(_activeLayerIds.begin(), _activeLayerIds.end(),
                                  [&](const auto& entry) { return entry.first == filePathName; });
  return found == _activeLayerIds.end() ? std::nullopt : std::optional(found->second);
}

QCoro::Task<bool> DocumentActiveLayerIds::setActiveLayerIdAsync(QString filePathName, QString layerId) {
  auto self = shared_from_this();
  co_await loadAsync();
  co_return co_await _writes.run([self, filePathName, layerId]() -> QCoro::Task<bool> {
    co_return co_await self->_storeAsync(filePathName, layerId);
  });
}

QCoro::Task<bool> DocumentActiveLayerIds::_storeAsync(QString filePathName, QString layerId) {
  if (getActiveLayerId(filePathName) == layerId) co_return true;
  // Only a carrier for the entries: the update below sends just the activeLayerIds column, and the
  // other default values reach the store only when a row is inserted.
  StudyDocumentVisualInfo changed = emptyVisualInfo(_studySetId).copyWith({.activeLayerIds = _activeLayerIds});
  auto& entries = changed.activeLayerIds;
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == filePathName; });
  if (found == entries.end()) {
    entries.emplace_back(filePathName, layerId);
  } else {
    found->second = layerId;
  }
  const tk::Json columns = {{"activeLayerIds", changed.toMap()["activeLayerIds"]}};
  bool stored = co_await _repos.updateColumnsOfAsync(_studySetId, columns);
  // A false update can mean a missing row or a failed write. Only a missing row leads to an
  // insert, so an existing one gets no second row beside it.
  if (!stored && !(co_await _repos.getAsync(_studySetId))) stored = co_await _repos.insertAsync(changed);
  // After a failure memory keeps the old entries, and the same call tries the write again instead
  // of returning early.
  if (stored) _activeLayerIds = entries;
  co_return stored;
}
