/*
 * The controller pointer stays in the coroutine's frame until the awaited call has finished.
 */
#include "pages/command/mind_map_command_call.h"

#include "base/registered_controller.h"

QCoro::Task<bool> onRegisteredMindMap(std::function<QCoro::Task<bool>(MindMapController&)> call) {
  const auto controller = registeredController<MindMapController>();
  co_return controller&& co_await call(*controller);
}
