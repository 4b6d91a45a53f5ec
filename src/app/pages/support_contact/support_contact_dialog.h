#pragma once

#include "api/models/support_info.h"
#include "pages/home/home_dialog.h"

#include <QCoroTask>

#include <functional>

class QUrl;

// How customer service is reached: the service hours and one tile per
// listed channel. E-mail copies its address, a customer-service link shows
// its QR code, any other link opens in the system's handler.
class SupportContactDialog : public HomeDialog {
 public:
  // Whether an address was handed to the system; tests replace it.
  using UrlOpener = std::function<bool(const QUrl&)>;

  explicit SupportContactDialog(SupportInfo info, QWidget* parent = nullptr);

  static UrlOpener& urlOpener();
  static QList<SupportChannel> listedChannels(const SupportInfo& info);
  // The dialog's size for a window of this size.
  static QSize _dialogSizeFor(QSize window);

  QCoro::Task<> _handleSupportChannelAsync(SupportChannel channel);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  static bool _tryLaunchSupportUrl(const QString& value);
};
