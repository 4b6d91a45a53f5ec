/*
 * Shows the sync controller's cloud copies and lets the user download or delete each one. A change
 * to the controller's list, loading flag, error or settings revision calls _rebuild, which drops
 * copies marked as deleted and shows either the message from _buildState or a summary with one row
 * per copy. A click detaches a coroutine that works on its own copies of the controller pointer
 * and the callback, since the dialog may be gone before it ends. The dialog stores no list itself,
 * so rows change only when the controller's values do.
 */
#include "pages/home/cloud_space/cloud_sync_space_dialog.h"

#include "pages/home/cloud_space/cloud_space_bytes.h"
#include "pages/home/cloud_space/cloud_space_list_card.h"
#include "pages/home/cloud_space/cloud_space_state_message.h"
#include "pages/home/cloud_space/cloud_space_text_button.h"
#include "pages/home/home_icon.h"
#include "pages/home/study_set_dialogs.h"
#include "pages/home/study_set_progress_dialog.h"
#include "pages/home/study_set_visuals.h"
#include "toolkit/async/detach.h"
#include "toolkit/rx/observe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {

constexpr char32_t kError = 0xe000, kCloudOff = 0xe2c1, kCloudDone = 0xe2bf;
constexpr QRgb kRed = 0xFFE5484D;

// Copies flagged isCloudDeleted can still be in the controller's list; the rows, the count and the
// byte total all work from this filtered result.
std::vector<CloudStudySet> visibleCopies(const std::vector<CloudStudySet>& copies) {
  std::vector<CloudStudySet> visible;
  std::copy_if(copies.begin(), copies.end(), std::back_inserter(visible),
               [](const CloudStudySet& copy) { return !copy.isCloudDeleted; });
  return visible;
}

// The download a binding offers: none while this device's sync is paused.
QString downloadLabel(CloudStudySetBindingStatus binding) {
  // An empty label tells _buildRow to leave the button out. Every binding other than enabled and
  // paused counts as not yet downloaded here.
  switch (binding) {
    case CloudStudySetBindingStatus::enabled:
      return QStringLiteral("重新下载文件");
    case CloudStudySetBindingStatus::paused:
      return {};
    default:
      return QStringLiteral("下载到本机");
  }
}

}  // namespace

CloudSyncSpaceDialog::CloudSyncSpaceDialog(std::shared_ptr<SyncController> sync,
                                           std::function<void()> afterCloudChange, QWidget* parent)
    : CloudSpaceDialogFrame(icon, QColor::fromRgba(accent), QStringLiteral("云端同步空间"),
                            QStringLiteral("管理账号下的云端学习集副本，支持下载、修复文件和删除云同步副本。"), 680, 0.77,
                            parent),
      _sync(std::move(sync)),
      _afterCloudChange(std::move(afterCloudChange)) {
  // Replaces the object name the frame's constructor has set, so lookups and style rules must use
  // this one.
  setObjectName(QStringLiteral("cloudSyncSpaceDialog"));
  tk::observe(this, _sync->cloudStudySets, [this](const auto&) { _rebuild(); });
  tk::observe(this, _sync->isRefreshingCloudStudySets, [this](bool) { _rebuild(); });
  tk::observe(this, _sync->cloudStudySetsError, [this](const auto&) { _rebuild(); });
  // Rows also show this device's setting for each study set, which can change while the cloud list
  // stays the same.
  tk::observe(this, _sync->settingsRevision, [this](qint64) { _rebuild(); });
  _rebuild();
}

QString CloudSyncSpaceDialog::statusLabel(StudySetSyncStatus status) {
  // There is no default case, so a compiler that checks enum switches can point out a status added
  // later; the empty return covers values outside the enum.
  switch (status) {
    case StudySetSyncStatus::localOnly:
      return QStringLiteral("本机");
    case StudySetSyncStatus::synced:
      return QStringLiteral("已同步");
    case StudySetSyncStatus::syncing:
      return QStringLiteral("同步中");
    case StudySetSyncStatus::pending:
      return QStringLiteral("待同步");
    case StudySetSyncStatus::cloudUpdate:
      return QStringLiteral("有更新");
    case StudySetSyncStatus::failed:
      return QStringLiteral("同步失败");
    case StudySetSyncStatus::paused:
      return QStringLiteral("已暂停");
    case StudySetSyncStatus::disabled:
      return QStringLiteral("已关闭同步");
    case StudySetSyncStatus::deletePending:
      return QStringLiteral("删除待同步");
  }
  return {};
}

bool CloudSyncSpaceDialog::isIncomplete(const SyncStudySetSetting& setting) {
  // The cause is recognised by its wording within the stored error, so this text must stay in step
  // with the message that reports it. A missing error counts as empty and does not match.
  return setting.lastSyncStatus == StudySetSyncStatus::failed &&
         setting.lastSyncError.value_or(QString()).contains(QStringLiteral("云端空间不足"));
}

qint64 CloudSyncSpaceDialog::usageBytes(const std::vector<CloudStudySet>& copies) {
  // The sum takes the type of the start value, so qint64(0) matters: with a plain 0 it would be an
  // int and could not hold totals of 2 GB or more.
  return std::accumulate(copies.begin(), copies.end(), qint64(0),
                         [](qint64 sum, const CloudStudySet& copy) { return sum + copy.cloudSizeBytes; });
}

// Builds the whole list anew each time; setContent then deletes the previous one with its rows and
// buttons.
void CloudSyncSpaceDialog::_rebuild() {
  const auto visible = visibleCopies(_sync->cloudStudySets.value());
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (QWidget* state = _buildState(visible)) {
    column->addWidget(state);
  } else {
    column->addWidget(_buildSummary(visible));
    column->addSpacing(8);
    for (const CloudStudySet& cloud : visible) column->addWidget(_buildRow(cloud));
  }
  column->addStretch(1);
  setContent(list);
}

// Returns null when the rows should be shown. The order of the checks is the priority: an error
// hides even a list that is already loaded, then comes loading, then emptiness.
QWidget* CloudSyncSpaceDialog::_buildState(const std::vector<CloudStudySet>& visible) const {
  const QString error = _sync->cloudStudySetsError.value().value_or(QString());
  if (!error.isEmpty()) {
    return new CloudSpaceStateMessage(kError, QStringLiteral("云端学习集刷新失败"), error, QColor::fromRgba(kRed), false);
  }
  const QColor colour = QColor::fromRgba(accent);
  // Tests the controller's unfiltered list, so the spinner is for a refresh that starts with
  // nothing; refreshing a list with visible copies keeps the rows on screen.
  if (_sync->isRefreshingCloudStudySets.value() && _sync->cloudStudySets.value().empty()) {
    return new CloudSpaceStateMessage(0, QStringLiteral("正在刷新云端同步空间"),
                                      QStringLiteral("请稍候，正在读取账号下的云端学习集副本。"), colour, true);
  }
  if (visible.empty()) {
    return new CloudSpaceStateMessage(kCloudOff, QStringLiteral("暂无云端学习集"),
                                      QStringLiteral("开启某个学习集同步后，会在这里看到云端副本。"), colour, false);
  }
  return nullptr;
}

QWidget* CloudSyncSpaceDialog::_buildSummary(const std::vector<CloudStudySet>& visible) const {
  const QColor colour = QColor::fromRgba(accent);
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("cloudSyncUsageSummary"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 8, 4, 8);
  row->setSpacing(8);
  auto* icon = new QLabel;
  icon->setPixmap(HomeIcon::icon(kCloudDone, 20, colour).pixmap(20, 20));
  row->addWidget(icon);
  auto* count = new QLabel(QStringLiteral("同步空间共 %1 个云端学习集").arg(visible.size()));
  count->setObjectName(QStringLiteral("cloudSyncUsageCount"));
  row->addWidget(count, 1);
  // Adds up the visible copies only, so the total agrees with the sizes on the rows and with the
  // count beside it.
  auto* bytes = new QLabel(formatCloudSpaceBytes(usageBytes(visible)));
  bytes->setObjectName(QStringLiteral("cloudSyncUsageBytes"));
  bytes->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colour.name()));
  row->addWidget(bytes);
  return bar;
}

QWidget* CloudSyncSpaceDialog::_buildRow(const CloudStudySet& cloud) {
  const SyncStudySetSetting setting = _sync->settingOf(cloud.studySetId);
  QStringList details{formatCloudSpaceBytes(cloud.cloudSizeBytes), statusLabel(setting.lastSyncStatus)};
  // Adds a third pill, because the failure label alone does not tell that storage ran out.
  if (isIncomplete(setting)) details << QStringLiteral("空间不足，未完整同步");
  std::vector<QPushButton*> actions;
  if (const QString label = downloadLabel(cloud.deviceBindingStatus); !label.isEmpty()) {
    auto* download = new CloudSpaceTextButton(label, QColor::fromRgba(accent));
    // Captures cloud by value: the reference points into a vector local to _rebuild, which is gone
    // by the time of a click.
    connect(download, &QPushButton::clicked, this, [this, cloud] {
      tk::detach(_downloadWithProgressAsync(cloud), QStringLiteral("downloading a cloud copy"));
    });
    actions.push_back(download);
  }
  auto* remove = new CloudSpaceTextButton(QStringLiteral("删除"), QColor::fromRgba(kRed));
  connect(remove, &QPushButton::clicked, this,
          [this, cloud] { tk::detach(_confirmDeleteAsync(cloud), QStringLiteral("deleting a cloud copy")); });
  actions.push_back(remove);
  auto* row = new CloudSpaceListCard(QColor::fromRgba(accent), cloud.name,
                                     QStringLiteral("最近同步：") + StudySetVisuals::formatDate(cloud.updatedAt),
                                     details, std::move(actions));
  // Ties the row to its study set, as the visible name need not be unique.
  row->setProperty("studySetId", cloud.studySetId);
  return row;
}

// Takes cloud by value so that it lives in the coroutine's frame across the await. The title
// follows the same enabled test as downloadLabel, so dialog and button agree on a first or a
// repeated download.
QCoro::Task<> CloudSyncSpaceDialog::_downloadWithProgressAsync(CloudStudySet cloud) {
  const auto progress = StudySetProgressDialog::show(cloud.deviceBindingStatus == CloudStudySetBindingStatus::enabled
                                                         ? QStringLiteral("正在重新下载同步文件")
                                                         : QStringLiteral("正在下载到本机"));
  // The dialog may be closed while the download runs; what comes after it
  // needs only these.
  const auto sync = _sync;
  const auto afterCloudChange = _afterCloudChange;
  try {
    // The last use of cloud, hence the move; the binding status was read for the title beforehand.
    co_await sync->downloadCloudStudySetAsync(std::move(cloud), progress.progressCallback());
  } catch (...) {
    // Closes the progress dialog on failure too, then passes the exception on, which skips
    // afterCloudChange.
    progress.close();
    throw;
  }
  progress.close();
  // Called without a check, so the constructor must be given a callable function; an empty one
  // would throw here.
  afterCloudChange();
}

QCoro::Task<> CloudSyncSpaceDialog::_confirmDeleteAsync(CloudStudySet cloud) {
  // Both are copied before the first await, because the dialog may be destroyed while the question
  // is open; no member is touched after that.
  const auto sync = _sync;
  const auto afterCloudChange = _afterCloudChange;
  const bool confirmed = co_await StudySetDialogs::confirmAsync(
      QStringLiteral("删除云端同步副本"),
      QStringLiteral("确认删除“%1”的云端同步副本吗？\n\n删除后云端同步空间将不再显示该学习集，本机已有学习集会保留。")
          .arg(cloud.name),
      QStringLiteral("取消"), QStringLiteral("删除"), true);
  if (!confirmed) co_return;
  // An exception here leaves the coroutine before afterCloudChange, so the callback follows a
  // completed deletion only.
  co_await sync->deleteCloudStudySetAsync(cloud.studySetId);
  afterCloudChange();
}
