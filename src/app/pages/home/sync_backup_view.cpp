/*
 * Shows a notice and two cards that open the cloud dialogs, and builds this content anew when the
 * width crosses the compact limit. Both buttons follow the shared dialog guard, so they are
 * disabled while it is held. The cloud list is refreshed quietly after construction, on a change
 * to this tab and through a callback handed to the dialogs. Opening the sync space takes the
 * guard, checks the sign-in, refreshes the list and only then shows the dialog; the backup space
 * leaves its whole opening to its own dialog class.
 */
#include "pages/home/sync_backup_view.h"

#include "controllers/auth_controller.h"
#include "controllers/sync_controller.h"
#include "base/registered_controller.h"
#include "pages/home/cloud_space/cloud_backup_space_dialog.h"
#include "pages/home/cloud_space/cloud_space_dialog_guard.h"
#include "pages/home/cloud_space/cloud_sync_space_dialog.h"
#include "pages/home/cloud_space/sync_backup_action_card.h"
#include "pages/home/home_decorated_page.h"
#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "pages/home/sidebar_controller.h"
#include "pages/widgets/window_safe_area.h"
#include "base/app_navigator.h"
#include "toolkit/async/detach.h"
#include "toolkit/rx/observe.h"
#include "widgets/messager.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

namespace {

constexpr char32_t kInfo = 0xe88e;

// A faint blue ground, painted so that the text on it follows the theme.
class NoticeGround : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = QColor::fromRgba(HomeDesign::homeAccent);
    // Alpha 26 of 255 is about 10 percent, so the page behind shows through the accent colour.
    fill.setAlpha(26);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect(), 14, 14);
  }
};

// Cloud storage is not a safe place for the only copy of what matters.
QWidget* cloudBackupNotice(double textScale) {
  const QColor colour = QColor::fromRgba(HomeDesign::homeAccent);
  auto* notice = new NoticeGround;
  notice->setObjectName(QStringLiteral("cloudBackupNotice"));
  auto* row = new QHBoxLayout(notice);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(10);
  auto* icon = new QLabel;
  icon->setPixmap(HomeIcon::icon(kInfo, 20, colour).pixmap(20, 20));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* text = new QLabel(QStringLiteral("云空间极小可能出现问题，但重要文件还是建议手动本地备份"));
  text->setWordWrap(true);
  // Only the text follows the scale, the icon stays at 20 pixels. In the compact layout the size
  // is 14 * 0.75 = 10.5.
  text->setFont(HomeDesign::sized(text->font(), 14 * textScale));
  row->addWidget(text, 1);
  return notice;
}

}  // namespace

SyncBackupView::SyncBackupView(StudySetActionCoordinator coordinator, QWidget* parent)
    : QWidget(parent), _coordinator(std::move(coordinator)), _scroll(new QScrollArea) {
  setObjectName(QStringLiteral("syncBackupView"));
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without its own fill the viewport lets the decorated page show behind the content.
  _scroll->viewport()->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new HomeDecoratedPage(new WindowSafeArea(_scroll, true, true),
                                          HomeDesign::themeForIndex(tabIndex), false));
  // This has to come before the guard observer, since _showGuard uses the two buttons and they are
  // null until the first layout. The width is still Qt's default here; resizeEvent corrects the
  // choice if the real width falls on the other side of the limit.
  _layOut(width() < compactBelowWidth);
  tk::observe(this, CloudSpaceDialogGuard::held(), [this](bool) { _showGuard(); });
  _bindTabRefreshListener();
  // After the first frame, when the tab is still there.
  QTimer::singleShot(0, this, [this] { tk::detach(_refreshCloudUsageAsync(), QStringLiteral("the cloud list")); });
}

void SyncBackupView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool compact = width() < compactBelowWidth;
  // Rebuilding only at a crossing keeps ordinary resizing cheap: going from 700 to 610 changes
  // nothing, going from 600 to 599 builds the compact content.
  if (compact != _compact) _layOut(compact);
}

// Builds a complete new content widget and then swaps it in. No widget state carries over, so
// whatever must survive a change of layout has to live outside the content.
void SyncBackupView::_layOut(bool compact) {
  _compact = compact;
  const double scale = compact ? compactTextScale : 1.0;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(compact ? 16 : 24, compact ? 16 : 22, compact ? 16 : 24, 24);
  column->setSpacing(16);
  if (!compact) column->addWidget(HomeDesign::pageTitle(QStringLiteral("同步与备份")));
  column->addWidget(cloudBackupNotice(scale));
  auto* cards = new QBoxLayout(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  cards->setSpacing(16);
  auto* sync = new SyncBackupActionCard(
      CloudSyncSpaceDialog::icon, QColor::fromRgba(CloudSyncSpaceDialog::accent), QStringLiteral("云同步"),
      QStringLiteral("云同步实现多设备、跨平台自动同步最新数据"), QStringLiteral("打开同步空间"),
      [this] { tk::detach(_showCloudSyncSpaceDialogAsync(), QStringLiteral("the cloud sync space")); }, scale);
  auto* backup = new SyncBackupActionCard(
      CloudBackupSpaceDialog::icon, QColor::fromRgba(CloudBackupSpaceDialog::accent), QStringLiteral("云备份"),
      QStringLiteral("查看手动备份的 .qv 历史版本，支持导入到本机或删除云备份。"), QStringLiteral("打开备份空间"),
      [this] {
        tk::detach(CloudBackupSpaceDialog::openAsync(_coordinator, _quietRefresh()),
                   QStringLiteral("the cloud backup space"));
      },
      scale);
  for (auto* card : {sync, backup}) cards->addWidget(card, 1);
  column->addLayout(cards);
  column->addStretch(1);
  // The pointers move to the new buttons before the old content is deleted below, so they do not
  // dangle. On the first call takeWidget returns null and the delete does nothing.
  _cloudSyncButton = sync->button();
  _cloudBackupButton = backup->button();
  // The old content goes with its widget.
  delete _scroll->takeWidget();
  _scroll->setWidget(content);
  // QScrollArea::setWidget switches the automatic background fill on, so it can only be turned off
  // after that call.
  content->setAutoFillBackground(false);
  // New buttons start out enabled; if the guard is held during a rebuild, they have to be disabled
  // again.
  _showGuard();
}

void SyncBackupView::_showGuard() {
  const bool free = !CloudSpaceDialogGuard::isHeld();
  _cloudSyncButton->setEnabled(free);
  _cloudBackupButton->setEnabled(free);
}

void SyncBackupView::_bindTabRefreshListener() {
  const auto sidebar = registeredController<SidebarController>();
  // Without a sidebar controller the refresh on tab changes is left out, while the one from the
  // constructor and the dialogs' callback still work.
  if (!sidebar) return;
  tk::observe(this, sidebar->selectedIndex, [this](int index) {
    if (index == tabIndex) tk::detach(_refreshCloudUsageAsync(), QStringLiteral("the cloud list"));
  });
}

// Uses no member of the view, so nothing here depends on the tab still being there after the wait.
QCoro::Task<> SyncBackupView::_refreshCloudUsageAsync() {
  if (!AuthController::isSignedIn()) co_return;
  const auto sync = registeredController<SyncController>();
  if (!sync) co_return;
  co_await sync->refreshCloudStudySetsAsync({.silent = true});
}

QCoro::Task<> SyncBackupView::_showCloudSyncSpaceDialogAsync() {
  if (!CloudSpaceDialogGuard::begin()) co_return;
  // Lives until the coroutine ends, which covers the early returns below as well as the whole time
  // the dialog is open. It must stay after begin(), so that a call that did not get the guard
  // never creates it.
  const CloudSpaceDialogGuard::Release release;
  if (!AuthController::isSignedIn()) {
    Messager::warn(QStringLiteral("云端同步空间需要先登录账号"));
    if (auto* navigator = AppNavigator::_navigatorFor()) navigator->pushNamed(QStringLiteral("/login"));
    co_return;
  }
  const auto sync = registeredController<SyncController>();
  if (!sync) co_return;
  // The view can be destroyed during the refresh, so this must not be used after the wait without
  // checking self.
  QPointer<SyncBackupView> self(this);
  // The dialog waits for this refresh to end, but its result is not looked at.
  co_await sync->refreshCloudStudySetsAsync({.clearBeforeRefresh = true, .silent = false});
  if (!self) co_return;
  co_await (new CloudSyncSpaceDialog(sync, self->_quietRefresh()))->showAsync();
}

std::function<void()> SyncBackupView::_quietRefresh() {
  // The callback may be kept longer than the view lives, hence the QPointer instead of a bare
  // this.
  return [self = QPointer<SyncBackupView>(this)] {
    if (self) tk::detach(self->_refreshCloudUsageAsync(), QStringLiteral("the cloud list"));
  };
}
