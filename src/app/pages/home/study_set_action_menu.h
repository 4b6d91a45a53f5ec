#pragma once

#include <QCoroTask>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "database/models/study_set.h"
#include "pages/home/study_set_action_coordinator.h"
#include "services/sync/sync_study_set_setting.h"

class QWidget;
class SyncController;

// The pop-up menu of one study set's actions, and what each entry does.
class StudySetActionMenu {
 public:
  static constexpr int width = 176;
  static constexpr int entryHeight = 40;
  static constexpr int margin = 8;

  enum class Anchor { centerBelow, trailingBelow };
  struct Item {
    QString key;
    QString label;
    bool operator==(const Item&) const = default;
  };
  // The sync state of the set, when a user is signed in and the sync
  // controller is there to act on it.
  using SyncState = std::optional<SyncStudySetSetting>;

  static std::vector<Item> buildItems(const StudySet& studySet, const SyncState& sync);
  // The set's sync state while a user is signed in and a sync controller
  // is registered; none otherwise.
  static SyncState syncStateOf(const StudySet& studySet);
  static int heightFor(size_t entries) { return int(entries) * entryHeight + 8; }
  // Below the control, or above it when it would not fit, kept 8 inside the
  // overlay.
  static QRect placement(const QRect& control, size_t entries, QSize overlay, Anchor anchor);

  // Shows the menu at control (in window's coordinates) and answers the
  // chosen key, or none when a tap outside closed it.
  static QCoro::Task<std::optional<QString>> showAsync(QWidget& window, QRect control, Anchor anchor,
                                                       std::vector<Item> items);
  // Runs the entry's action; an unknown key does nothing, and so does a sync
  // key while no sync controller is registered.
  static QCoro::Task<void> handleSelectionAsync(StudySetActionCoordinator coordinator, StudySet studySet,
                                                QString key);
  // The whole round: menu, choice, action.
  static QCoro::Task<void> openAsync(StudySetActionCoordinator coordinator, QWidget& window, QRect control,
                                     Anchor anchor, StudySet studySet);

 private:
  static QCoro::Task<void> _runSyncActionAsync(StudySetActionCoordinator coordinator, StudySet studySet,
                                               QString key);
  // Asks before this device leaves the set's sync relation.
  static QCoro::Task<void> _confirmDisableSyncAsync(std::shared_ptr<SyncController> sync, StudySet studySet);
  // Keep the set whose cloud copy was deleted elsewhere, delete it here
  // too, or decide later.
  static QCoro::Task<void> _showCloudDeletedResolutionDialogAsync(StudySetActionCoordinator coordinator,
                                                                  std::shared_ptr<SyncController> sync,
                                                                  StudySet studySet);
};
