/*
 * Shows one root widget at a time in the host's view and ties frame callbacks, plug-in registrars
 * and the exit request to it. Callbacks that come before the first root wait in _waitingForRoot
 * until setRootWidget passes them to the frame scheduler in order.
 */
#include "toolkit/ui/engine.h"

namespace tk {

Engine::Engine(QWidget* view) : _view(view), _layout(new QStackedLayout(view)), _frames(view) {
  _layout->setContentsMargins(0, 0, 0, 0);
}

void Engine::setRootWidget(QWidget* root) {
  QWidget* previous = _root;
  _root = root;
  // The new root is shown before the old one is removed, so the view is not left without a page.
  _layout->addWidget(root);
  _layout->setCurrentWidget(root);
  if (previous) {
    _layout->removeWidget(previous);
    previous->hide();
    previous->deleteLater();
  }
  // The exchange empties the list, so a later root does not run these callbacks again.
  for (auto& callback : std::exchange(_waitingForRoot, {})) _frames.afterNextFrame(std::move(callback));
}

PluginRegistrar& Engine::registrarForPlugin(const QString& pluginName) {
  // The lookup inserts a null entry for a new name, which the next line fills.
  std::unique_ptr<PluginRegistrar>& registrar = _registrars[pluginName];
  if (!registrar) registrar = std::make_unique<PluginRegistrar>(_messenger);
  return *registrar;
}

void Engine::afterNextFrame(std::function<void()> callback) {
  if (!_root) {
    _waitingForRoot.push_back(std::move(callback));
    return;
  }
  _frames.afterNextFrame(std::move(callback));
}

void Engine::setExitRequestHandler(ExitRequestHandler handler) { _exitRequestHandler = std::move(handler); }

QCoro::Task<bool> Engine::requestExit() {
  if (!_exitRequestHandler) co_return true;
  // The copy keeps the handler alive while the coroutine waits, even if another one is set
  // meanwhile.
  const ExitRequestHandler handler = _exitRequestHandler;
  co_return co_await handler();
}

}  // namespace tk
