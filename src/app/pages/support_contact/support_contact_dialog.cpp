/*
 * Shows the service hours and a scrolling list of contact tiles, and carries out the action behind
 * each tile. The constructor makes one tile per listed channel, and a tap starts
 * _handleSupportChannelAsync(), which branches on the channel type. Links are tried through the
 * replaceable urlOpener() and fall back to the clipboard when they cannot be opened. resizeEvent()
 * refits the card to the dialog's current size.
 */
#include "pages/support_contact/support_contact_dialog.h"

#include "pages/support_contact/support_channel_tile.h"
#include "pages/support_contact/support_dialog_chrome.h"
#include "pages/support_contact/support_qr_dialog.h"
#include "toolkit/async/detach.h"
#include "utils/external_url_policy.h"
#include "widgets/messager.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int kCompactBelow = 560;

}  // namespace

// Returns a reference to one shared function, so assigning to the result changes the opener for
// every dialog.
SupportContactDialog::UrlOpener& SupportContactDialog::urlOpener() {
  static UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return opener;
}

QList<SupportChannel> SupportContactDialog::listedChannels(const SupportInfo& info) {
  QList<SupportChannel> listed;
  for (const SupportChannel& channel : info.channels) {
    if (SupportChannelMeta::isListed(channel)) listed.append(channel);
  }
  return listed;
}

// Takes a margin off the window and clamps the rest, with smaller margins below a width of 560. A
// 500 by 700 window gives 476 by 668; a 1000 by 900 one reaches the upper limits, 620 by 720.
QSize SupportContactDialog::_dialogSizeFor(QSize window) {
  const bool compact = window.width() < kCompactBelow;
  return {std::clamp(window.width() - (compact ? 24 : 64), 280, 620),
          std::clamp(window.height() - (compact ? 32 : 56), 360, 720)};
}

SupportContactDialog::SupportContactDialog(SupportInfo info, QWidget* parent)
    : HomeDialog(QStringLiteral("联系客服"), true, 620, parent) {
  setObjectName(QStringLiteral("supportContactDialog"));
  support_dialog_chrome::addCloseButton(*this);
  auto* hours = new QLabel(QStringLiteral("服务时间：") + info.serviceHours);
  hours->setObjectName(QStringLiteral("supportServiceHours"));
  hours->setForegroundRole(QPalette::PlaceholderText);
  body()->addWidget(hours);
  auto* list = new QWidget;
  auto* tiles = new QVBoxLayout(list);
  tiles->setContentsMargins(0, 4, 0, 4);
  tiles->setSpacing(12);
  for (const SupportChannel& channel : listedChannels(info)) {
    // The channel is captured by value because the listed channels do not outlive the constructor.
    // A click handler cannot await, so the coroutine is detached.
    tiles->addWidget(new SupportChannelTile(channel, channel.type == QStringLiteral("wechat_kf_url"), [this, channel] {
      tk::detach(_handleSupportChannelAsync(channel), QStringLiteral("a support channel"));
    }));
  }
  // Takes up spare height, so a few tiles stay at the top instead of spreading out.
  tiles->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setWidget(list);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);
  body()->addWidget(scroll, 1);
}

void SupportContactDialog::resizeEvent(QResizeEvent* event) {
  HomeDialog::resizeEvent(event);
  const QSize size = _dialogSizeFor(this->size());
  // The clamp never goes below 280, so on a narrower dialog the width is cut again: at 250 the
  // clamp gives 280 and the card gets 250.
  card()->setFixedWidth(std::min(size.width(), width()));
  card()->setMaximumHeight(size.height());
}

// Takes the channel by value, so the coroutine has its own copy while it waits for the QR dialog.
QCoro::Task<> SupportContactDialog::_handleSupportChannelAsync(SupportChannel channel) {
  const QString value = channel.value.trimmed();
  if (channel.type == QStringLiteral("email")) {
    QGuiApplication::clipboard()->setText(value);
    Messager::success(QStringLiteral("联系邮箱已复制"));
    co_return;
  }
  if (channel.type == QStringLiteral("wechat_kf_url")) {
    co_await SupportQrDialog::openAsync(channel);
    co_return;
  }
  if (_tryLaunchSupportUrl(value)) co_return;
  // Reached when the link was refused or the system did not open it; the user still gets it on the
  // clipboard.
  QGuiApplication::clipboard()->setText(value);
  Messager::warn(QStringLiteral("无法直接打开微信入口，已复制链接，请用微信打开"));
}

// False means nothing was opened, whether the address is malformed, has no scheme, is not allowed
// by the policy or was turned down by the opener.
bool SupportContactDialog::_tryLaunchSupportUrl(const QString& value) {
  const QUrl url(value, QUrl::StrictMode);
  // Handlers of other schemes can start programs; those links are copied.
  if (!url.isValid() || url.scheme().isEmpty() || !external_url_policy::isAllowed(url)) return false;
  return urlOpener()(url);
}
