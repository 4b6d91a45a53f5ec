#pragma once

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include "services/sync/sync_history_staleness.h"
#include "toolkit/async/shared_task.h"

class DocumentController;

// Brings the open workspace up to date after a pull wrote rows straight
// into the database: every editor controller already alive for the study
// set reloads, in a fixed order, the open documents repaint, the undo
// history goes when a remote apply made it stale, and downloaded page
// files nothing references any more are deleted. It never creates a
// controller.
class SyncRuntimeRefreshService {
 public:
  static SyncRuntimeRefreshService& instance();

  // Refreshes of one set run one after another in call order; the caller
  // gets this one's error, which does not stop later ones.
  QCoro::Task<void> refreshCurrentStudyRuntimeAsync(QString studySetId);

  // Sets whose content a remote apply changed since their last refresh
  // that found them open.
  QSet<QString>& _historyStaleStudySets = SyncHistoryStaleness::studySets();

 private:
  SyncRuntimeRefreshService() = default;

  QCoro::Task<void> _refreshCurrentStudyRuntimeAsync(QString studySetId);
  QCoro::Task<void> _reloadControllersAsync(QString studySetId, std::shared_ptr<DocumentController> started);
  QCoro::Task<void> _reloadDocumentsAsync(QString studySetId, std::shared_ptr<DocumentController> documents);
  static bool _isRefreshActive(const QString& studySetId, const std::shared_ptr<DocumentController>& started);
  static QCoro::Task<void> _refreshBookmarkControllerAsync(std::shared_ptr<DocumentController> documents);
  static QCoro::Task<void> _refreshOutlineControllerAsync(std::shared_ptr<DocumentController> documents);

  struct Tail {
    quint64 ticket = 0;
    std::optional<tk::SharedTask<void>> task;
  };
  // The last refresh queued per set; the entry goes when that one ends.
  QHash<QString, Tail> _pendingRefreshes;
  quint64 _lastTicket = 0;
};
