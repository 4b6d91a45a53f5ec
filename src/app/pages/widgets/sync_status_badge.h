#pragma once

#include "database/models/study_set.h"
#include "services/sync/sync_study_set_setting.h"
#include "toolkit/rx/subscription.h"

#include <QWidget>

#include <memory>

class SyncController;

// The sync state of one study set as a small pill in the status colour: a
// white icon and, but in the compact form, the status in white. With no
// sync controller registered there is no state and the badge shows
// nothing. A failed sync with a reason opens the failure's details on a tap.
class SyncStatusBadge : public QWidget {
 public:
  // The workspace top bar's opaque pill, a study-set card's translucent one,
  // or a list row's icon alone.
  enum class Style { topBar, card, compact };

  SyncStatusBadge(const StudySet& studySet, QWidget* parent = nullptr);

  // False while no sync controller is registered: the badge stays hidden.
  bool isAvailable() const { return _sync != nullptr; }

  static QString _syncStatusLabel(StudySetSyncStatus status, const StudySet& studySet);
  static bool _canShowFailureDetail(const SyncStudySetSetting& setting);
  static QString toolTipOf(const SyncStudySetSetting& setting, const StudySet& studySet);
  static QSize sizeOf(const SyncStudySetSetting& setting, const StudySet& studySet, Style style);
  static void paint(QPainter& painter, QPoint topLeft, const SyncStudySetSetting& setting, const StudySet& studySet,
                    Style style);
  // The details of the setting's failure, when it has a reason to show.
  static void showFailureDetail(SyncController& sync, QWidget& context, const SyncStudySetSetting& setting);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void _refresh();

  StudySet _studySet;
  std::shared_ptr<SyncController> _sync;
  SyncStudySetSetting _setting;
  tk::Subscription _settings;
};
