#pragma once

#include "toolkit/channel/binary_messenger.h"
#include "toolkit/ui/frame_scheduler.h"
#include "toolkit/ui/plugin_registrar.h"

#include <QCoroTask>
#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tk {

// What the runner hosts and the application library runs in: the area of
// the main window that shows the application, the messenger of the method
// channels between the two, frame callbacks and the exit request. The
// application produces its first frame when it sets a root widget.
class Engine {
 public:
  // Answers whether the window may close; the host waits for the answer.
  using ExitRequestHandler = std::function<QCoro::Task<bool>()>;

  // The view is the host's; the engine fills it with the root widget.
  explicit Engine(QWidget* view);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  BinaryMessenger& messenger() { return _messenger; }
  // The registrar of the named native plug-in, made on first use; it and
  // its plug-ins go before the messenger they serve on.
  PluginRegistrar& registrarForPlugin(const QString& pluginName);
  QWidget* view() const { return _view; }

  // Shows root in the view in place of what it showed; the view owns it, and
  // the widget it replaces is deleted on a later turn of the event loop.
  void setRootWidget(QWidget* root);
  QWidget* rootWidget() const { return _root; }

  // Runs once after the next frame; before the first root widget there is no
  // frame, so the callback waits for it.
  void afterNextFrame(std::function<void()> callback);

  void setExitRequestHandler(ExitRequestHandler handler);
  // True without a handler.
  QCoro::Task<bool> requestExit();

 private:
  QWidget* _view;
  QStackedLayout* _layout;
  QPointer<QWidget> _root;
  BinaryMessenger _messenger;
  std::map<QString, std::unique_ptr<PluginRegistrar>> _registrars;
  FrameScheduler _frames;
  std::vector<std::function<void()>> _waitingForRoot;
  ExitRequestHandler _exitRequestHandler;
};

}  // namespace tk
