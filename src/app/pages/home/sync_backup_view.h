#pragma once

#include "pages/home/study_set_action_coordinator.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QPushButton;
class QScrollArea;

// The home tab "同步与备份": the account's two cloud spaces behind one
// notice and two cards, the cloud sync space and the cloud backup space. It
// keeps the cloud list fresh while the tab is in use, quietly, and lets at
// most one of the spaces' dialogs be prepared or shown at a time.
class SyncBackupView : public QWidget {
 public:
  static constexpr int compactBelowWidth = 600;
  static constexpr double compactTextScale = 0.75;
  static constexpr int tabIndex = 2;

  explicit SyncBackupView(StudySetActionCoordinator coordinator, QWidget* parent = nullptr);

  bool isCompact() const { return _compact; }
  QPushButton* cloudSyncButton() const { return _cloudSyncButton; }
  QPushButton* cloudBackupButton() const { return _cloudBackupButton; }

  // The quiet refresh of the cloud list: nothing while signed out or
  // without sync, and no notice either way.
  QCoro::Task<> _refreshCloudUsageAsync();
  // The whole opening of the cloud sync space under the dialog guard.
  QCoro::Task<> _showCloudSyncSpaceDialogAsync();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _layOut(bool compact);
  void _bindTabRefreshListener();
  void _showGuard();
  // The quiet refresh for a dialog that changed the cloud; nothing once the
  // tab is gone.
  std::function<void()> _quietRefresh();

  StudySetActionCoordinator _coordinator;
  QScrollArea* _scroll;
  bool _compact = false;
  bool _laidOut = false;
  QPushButton* _cloudSyncButton = nullptr;
  QPushButton* _cloudBackupButton = nullptr;
};
