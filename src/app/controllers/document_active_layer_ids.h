#pragma once

#include "database/repos/study_document_visual_info_repos.h"
#include "toolkit/async/serial_queue.h"
#include "toolkit/async/single_flight.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The active layer of each canvas scope of one study set, kept in the set's
// StudyDocumentVisualInfos row. Writes go one after the other and touch only
// the row's activeLayerIds; memory follows a write that succeeded.
// Must be owned by a shared_ptr: its coroutines keep it alive.
class DocumentActiveLayerIds : public std::enable_shared_from_this<DocumentActiveLayerIds> {
 public:
  explicit DocumentActiveLayerIds(QString studySetId);

  // Reads the row once; later calls wait for the same read.
  QCoro::Task<> loadAsync();
  std::optional<QString> getActiveLayerId(const QString& filePathName) const;
  // True when the id was stored already or is stored now.
  QCoro::Task<bool> setActiveLayerIdAsync(QString filePathName, QString layerId);

 private:
  QCoro::Task<bool> _storeAsync(QString filePathName, QString layerId);

  QString _studySetId;
  StudyDocumentVisualInfoRepos _repos;
  tk::SingleFlight<void> _load;
  bool _loaded = false;
  tk::SerialQueue _writes;
  std::vector<std::pair<QString, QString>> _activeLayerIds;
};
