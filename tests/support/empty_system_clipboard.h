/*
 * Attaches a private engine whose clipboard channel gives the same empty reply to every call, and
 * detaches it on destruction.
 */
#pragma once

#include "toolkit/channel/method_channel.h"
#include "toolkit/ui/engine.h"
#include "utils/app_engine.h"
#include "utils/clipboard/clipboard.h"

#include <QWidget>

namespace tk::test {

// The shell's clipboard channel with an empty system clipboard.
class EmptySystemClipboard {
 public:
  EmptySystemClipboard() {
    AppEngine::attach(&_engine);
    tk::MethodChannel(QStringLiteral("vorazo/clipboard"), _engine.messenger())
        .setMethodCallHandler([](QString, tk::ChannelValue) -> QCoro::Task<tk::ChannelValue> {
          co_return tk::ChannelValue(QByteArray());
        });
    Clipboard::resetForTesting();
  }
  ~EmptySystemClipboard() { AppEngine::attach(nullptr); }

 private:
  // Declared before the engine, which is given its address, so it is built first and destroyed
  // last.
  QWidget _host;
  tk::Engine _engine{&_host};
};

}  // namespace tk::test
