#include "services/channels/apple_pencil_shortcut_channel.h"

#include "toolkit/channel/method_channel.h"
#include "utils/app_engine.h"

#include <QList>

namespace {

QList<ApplePencilShortcutChannel::Listener>& listeners() {
  static QList<ApplePencilShortcutChannel::Listener> all;
  return all;
}

bool gHandlerInstalled = false;

}  // namespace

void ApplePencilShortcutChannel::_ensureInitialized() {
  if (gHandlerInstalled) return;
  gHandlerInstalled = true;
  tk::MethodChannel(QStringLiteral("vorazo/apple_pencil_shortcut"), AppEngine::instance().messenger())
      .setMethodCallHandler(&ApplePencilShortcutChannel::_handleCall);
}

std::function<void()> ApplePencilShortcutChannel::addListener(Listener listener) {
  _ensureInitialized();
  if (!listeners().contains(listener)) listeners().push_back(listener);
  return [listener] { listeners().removeAll(listener); };
}

QCoro::Task<tk::ChannelValue> ApplePencilShortcutChannel::_handleCall(QString method, tk::ChannelValue) {
  if (method == QLatin1String("doubleTap")) {
    for (const Listener& listener : QList(listeners())) (*listener)();
  }
  co_return tk::ChannelValue();
}
