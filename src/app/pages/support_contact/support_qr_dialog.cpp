/*
 * Shows a support link as a QR code with a scanning hint and a button that copies the same link.
 * openAsync() is the entry point: it reads the window width, which decides the code's size, and
 * completes when showAsync() does.
 */
#include "pages/support_contact/support_qr_dialog.h"

#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "pages/support_contact/support_dialog_chrome.h"
#include "pages/widgets/qr_code_view.h"
#include "base/app_navigator.h"
#include "widgets/messager.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

namespace {

// A blank label would leave the header empty, so a general title takes its place.
QString titleOf(const SupportChannel& channel) {
  const QString label = channel.label.trimmed();
  return label.isEmpty() ? QStringLiteral("联系客服") : label;
}

}  // namespace

int SupportQrDialog::codeSideFor(int windowWidth) { return windowWidth < 420 ? 210 : 240; }

SupportQrDialog::SupportQrDialog(const SupportChannel& channel, int windowWidth, QWidget* parent)
    : HomeDialog(titleOf(channel), true, 360, parent) {
  setObjectName(QStringLiteral("supportQrDialog"));
  support_dialog_chrome::addCloseButton(*this);
  const QString link = channel.value.trimmed();
  auto* frame = new QFrame;
  frame->setObjectName(QStringLiteral("supportQrFrame"));
  // The ground stays white in a dark theme too, as scanners need the contrast around the code. The
  // id selector keeps the border off the child widgets.
  frame->setStyleSheet(QStringLiteral("#supportQrFrame { background: white; border: 1px solid #E3E8EF; border-radius: 14px; }"));
  auto* framed = new QVBoxLayout(frame);
  framed->setContentsMargins(12, 12, 12, 12);
  framed->addWidget(new QrCodeView(link, codeSideFor(windowWidth)), 0, Qt::AlignCenter);
  body()->addWidget(frame, 0, Qt::AlignHCenter);
  auto* hint = new QLabel(QStringLiteral("请使用微信扫码联系客服"));
  hint->setAlignment(Qt::AlignCenter);
  hint->setForegroundRole(QPalette::PlaceholderText);
  body()->addWidget(hint);
  QPushButton* copy = HomeDesign::outlineButton(QStringLiteral("复制链接"));
  copy->setObjectName(QStringLiteral("supportQrCopy"));
  copy->setIcon(HomeIcon::icon(0xe14d, 18, QColor::fromRgba(HomeDesign::homeAccent)));
  // The link is captured by value, since the constructor's local is gone by the time of a click.
  // It is the trimmed text that the code shows.
  connect(copy, &QPushButton::clicked, this, [link] {
    QGuiApplication::clipboard()->setText(link);
    Messager::success(QStringLiteral("客服链接已复制"));
  });
  body()->addWidget(copy);
}

QCoro::Task<> SupportQrDialog::openAsync(SupportChannel channel) {
  auto* navigator = AppNavigator::_navigatorFor();
  // Without a navigator the width counts as 0, which selects the smaller code of 210.
  const int width = navigator ? navigator->window()->width() : 0;
  co_await (new SupportQrDialog(channel, width))->showAsync();
}
