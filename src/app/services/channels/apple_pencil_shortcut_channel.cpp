#include "services/channels/apple_pencil_shortcut_channel.h"

#include "toolkit/channel/method_channel.h"
#include "utils/app_engine.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace {

QList<ApplePencilShortcutChannel::Listener>& listeners() {
  static QList<ApplePencilShortcutChannel::Listener> all;
  return all;
}

// The engine whose messenger holds the handler, known by its view: the
// application runs one engine, so the handler is installed once; an engine
// attached later, as each test attaches its own, gets it too.
QPointer<QWidget> gServedView;

}  // namespace

void ApplePencilShortcutChannel::_ensureInitialized() {
  tk::Engine& engine = AppEngine::instance();
  if (gServedView && gServedView == engine.view()) return;
  gServedView = engine.view();
  tk::MethodChannel(QStringLiteral("vorazo/apple_pencil_shortcut"), engine.messenger())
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
