/*
 * Creates the round close button that support dialogs put at the end of their header, wired to
 * close the dialog it was added to and returned for further use by the caller.
 */
#include "pages/support_contact/support_dialog_chrome.h"

#include "pages/home/home_dialog.h"
#include "pages/home/home_icon.h"

#include <QPushButton>

namespace support_dialog_chrome {

QPushButton* addCloseButton(HomeDialog& dialog) {
  constexpr char32_t kClose = 0xe5cd;
  auto* close = new QPushButton;
  close->setObjectName(QStringLiteral("supportDialogClose"));
  close->setIcon(HomeIcon::icon(kClose, 18, QColor(0x8A, 0x94, 0xA6)));
  close->setIconSize(QSize(18, 18));
  close->setFixedSize(34, 34);
  close->setCursor(Qt::PointingHandCursor);
  close->setToolTip(QStringLiteral("关闭"));
  // A radius of 17 is half the fixed side of 34, which makes the button a circle; change both
  // together.
  close->setStyleSheet(QStringLiteral("QPushButton { background: rgba(138, 148, 166, 40); border: none; border-radius: 17px; }"));
  // The dialog is also the connection's context, so the handler goes away with it and the captured
  // reference is not used afterwards. It closes with no result.
  QObject::connect(close, &QPushButton::clicked, &dialog, [&dialog] { dialog.close(std::nullopt); });
  dialog.addHeaderTrailing(close);
  return close;
}

}  // namespace support_dialog_chrome
