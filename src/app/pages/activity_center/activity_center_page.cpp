/*
 * Shows one activity's poster, or a panel for the state of its loading. The first show event
 * schedules _loadAsync, and the refresh button, the pull gesture and the panels' reload button run
 * it again. It sets the state fields and calls _buildContent, which replaces the content widget
 * with the one that _buildState picks from those fields. _applyLayout moves the one header between
 * the fixed slot and the scrolled column, so the content's index in the column depends on
 * _compact.
 */
#include "pages/activity_center/activity_center_page.h"

#include "api/activity_center_api.h"
#include "api/http/api_request_exception.h"
#include "pages/activity_center/activity_poster_card.h"
#include "pages/activity_center/activity_state_panel.h"
#include "pages/activity_center/fullscreen_poster_viewer.h"
#include "pages/home/home_decorated_page.h"
#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "pages/home/home_square_button.h"
#include "pages/widgets/pull_to_refresh.h"
#include "base/app_navigator.h"
#include "toolkit/async/detach.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr char32_t kHourglass = 0xe88b, kCloudOff = 0xe2c1, kNoImage = 0xe3f4, kBrokenImage = 0xe3ad,
                   kBack = 0xe5c4, kRefresh = 0xe5d5;
const QString kReload = QStringLiteral("重新加载");

// An API exception carries its text in message(); other exceptions give what(), read as UTF-8.
QString messageOf(const std::exception& error) {
  if (const auto* api = dynamic_cast<const ApiRequestException*>(&error)) return api->message();
  return QString::fromUtf8(error.what());
}

}  // namespace

ActivityCenterPage::ActivityCenterPage(QWidget* parent)
    : QWidget(parent), _refresh(HomeDesign::textButton(QStringLiteral("刷新"))), _scroll(new QScrollArea) {
  setObjectName(QStringLiteral("activityCenterPage"));
  setFocusPolicy(Qt::StrongFocus);
  _header = _buildHeader();
  auto* inner = new QWidget;
  auto* frame = new QVBoxLayout(inner);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->setSpacing(0);
  _fixedHeaderSlot = new QVBoxLayout;
  _fixedHeaderSlot->setContentsMargins(24, 18, 24, 6);
  frame->addLayout(_fixedHeaderSlot);
  auto* list = new QWidget;
  list->setAutoFillBackground(false);
  _column = new QVBoxLayout(list);
  _column->setContentsMargins(24, 18, 24, 44);
  _column->setSpacing(18);
  // Header and content are inserted at index 0 or 1, ahead of this stretch, so it stays last and
  // takes up spare height.
  _column->addStretch(1);
  _scroll->setWidget(list);
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  _scroll->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);
  frame->addWidget(_scroll, 1);
  new PullToRefresh(_scroll, [this] { _reload(); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new HomeDecoratedPage(inner, HomeDesign::themeForIndex(4), false));
  // The header and both layouts must exist before this call. It also sets _compact, from which
  // _buildContent takes the content's index.
  _applyLayout(false);
  _buildContent();
}

QWidget* ActivityCenterPage::_buildHeader() {
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* back = new HomeSquareButton(kBack, {.buttonSize = 44, .iconSize = 22, .cornerRadius = 22});
  back->setObjectName(QStringLiteral("activityCenterBack"));
  back->setCursor(Qt::PointingHandCursor);
  back->setToolTip(QStringLiteral("返回"));
  connect(back, &QToolButton::clicked, this, [] { AppNavigator::back(); });
  row->addWidget(back);
  row->addWidget(HomeDesign::pageTitle(QStringLiteral("活动中心")));
  row->addStretch(1);
  _refresh->setObjectName(QStringLiteral("activityCenterRefresh"));
  _refresh->setIcon(HomeIcon::icon(kRefresh, 18, QColor::fromRgba(HomeDesign::homeAccent)));
  connect(_refresh, &QPushButton::clicked, this, &ActivityCenterPage::_reload);
  row->addWidget(_refresh);
  return header;
}

void ActivityCenterPage::_applyLayout(bool compact) {
  _compact = compact;
  _refresh->setVisible(!compact);
  if (compact) {
    _fixedHeaderSlot->removeWidget(_header);
    // Index 0 puts the header above the content, which _buildContent inserts at 1 in this layout.
    _column->insertWidget(0, _header);
  } else {
    // On the constructor's call the header is in neither layout yet, and removing it changes
    // nothing.
    _column->removeWidget(_header);
    _fixedHeaderSlot->addWidget(_header);
  }
  // A widget moved to another parent is hidden until shown again.
  _header->show();
}

void ActivityCenterPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool compact = width() < compactBelowWidth;
  // The header moves only when the limit is crossed: shrinking from 720 to 690 switches the
  // layout, and going on to 600 does nothing more.
  if (compact != _compact) _applyLayout(compact);
}

void ActivityCenterPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The page that just slid in holds the keyboard focus, so that Escape
  // reaches it.
  setFocus(Qt::OtherFocusReason);
  if (_loadScheduled) return;
  _loadScheduled = true;
  // The zero timer lets the show event finish before loading starts, and with the page as its
  // context it does not fire once the page is gone.
  QTimer::singleShot(0, this, [this] { tk::detach(_loadAsync(), QStringLiteral("loading the activities")); });
}

void ActivityCenterPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    AppNavigator::back();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ActivityCenterPage::_reload() { tk::detach(_loadAsync(), QStringLiteral("reloading the activities")); }

QCoro::Task<> ActivityCenterPage::_loadAsync() {
  // The page can be destroyed while the request runs. The pointer is then null, and both the
  // success and the failure path test it before they touch a member.
  QPointer<ActivityCenterPage> self(this);
  _loading = true;
  _error.reset();
  _posterFailed = false;
  // Puts up the loading panel before the wait. _shown keeps its earlier item, which stays hidden
  // because _buildState tests _loading and _error first.
  _buildContent();
  try {
    auto items = co_await ActivityCenterApi::fetchPublishedActivitiesAsync();
    if (!self) co_return;
    // An empty list clears _shown, which leads to the panel for no activity.
    _shown = items.empty() ? std::nullopt : std::optional(items.front());
  } catch (const std::exception& error) {
    if (!self) co_return;
    _error = messageOf(error);
  }
  _loading = false;
  _buildContent();
}

void ActivityCenterPage::_buildContent() {
  if (_content) {
    _column->removeWidget(_content);
    // The old content may be the panel whose reload button is still handling its click, so it must
    // not be deleted at once.
    _content->deleteLater();
  }
  _content = _buildState();
  // Without an alignment the card and the panels fill the width up to their
  // maximum and stand centred.
  _column->insertWidget(_compact ? 1 : 0, _content);
}

// The order of the tests decides what is seen: loading hides an earlier result, an error hides an
// earlier item, and a failed poster counts only when there is an item.
QWidget* ActivityCenterPage::_buildState() {
  const auto reload = [this] { _reload(); };
  if (_loading) {
    return new ActivityStatePanel(kHourglass, QStringLiteral("正在加载活动"), QStringLiteral("请稍候，正在读取最新活动海报。"));
  }
  if (_error) return new ActivityStatePanel(kCloudOff, QStringLiteral("活动加载失败"), *_error, kReload, reload);
  if (!_shown) {
    return new ActivityStatePanel(kNoImage, QStringLiteral("当前没有活动"),
                                  QStringLiteral("暂时还没有上架活动，稍后再来看看。"), kReload, reload);
  }
  if (_posterFailed) {
    return new ActivityStatePanel(kBrokenImage, QStringLiteral("海报加载失败"),
                                  QStringLiteral("请稍后重新进入活动中心重试。"), kReload, reload);
  }
  // The open callback holds its own copy, so a later load that replaces _shown does not affect it.
  const ActivityCenterItem item = *_shown;
  return new ActivityPosterCard(
      item, [this, item] { tk::detach(_openPosterViewerAsync(item), QStringLiteral("showing the poster")); },
      [this] {
        // The failing card is still on the call stack.
        QTimer::singleShot(0, this, [this] {
          _posterFailed = true;
          _buildContent();
        });
      });
}

// The item is taken by value so that it lives in the coroutine and not in a card that a reload may
// delete meanwhile.
QCoro::Task<> ActivityCenterPage::_openPosterViewerAsync(ActivityCenterItem item) {
  QPointer<ActivityCenterPage> self(this);
  co_await FullscreenPosterViewer::showAsync(std::move(item), this);
  // The keyboard comes back to the page, so that Escape leaves it.
  if (self) setFocus(Qt::OtherFocusReason);
}
