#pragma once

#include "api/models/support_channel.h"
#include "pages/home/home_dialog.h"

#include <QCoroTask>

// A customer-service link as a QR code to scan with WeChat, and a button
// that copies the link. At most 360 logical pixels wide.
class SupportQrDialog : public HomeDialog {
 public:
  explicit SupportQrDialog(const SupportChannel& channel, int windowWidth, QWidget* parent = nullptr);

  static QCoro::Task<> openAsync(SupportChannel channel);
  // 240 logical pixels, 210 on a window narrower than 420.
  static int codeSideFor(int windowWidth);
};
