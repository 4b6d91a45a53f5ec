/*
 * Switches off the bound editor inputs through one shared task. The first caller starts the task
 * and keeps it in a function static, callers that overlap await the same one, and the first caller
 * clears it afterwards, on failure too, so that a later call starts afresh.
 */
#include "widgets/stylus/native_stylus_text_input_proxy.h"

#include "toolkit/async/shared_task.h"
#include "widgets/stylus/keyboard_transition_guard.h"
#include "widgets/stylus/native_stylus_channels.h"

#include <optional>

namespace {

NativeStylusChannels& editorChannels() {
  static NativeStylusChannels channels;
  return channels;
}

std::optional<tk::SharedTask<void>>& runningDeactivation() {
  static std::optional<tk::SharedTask<void>> running;
  return running;
}

}  // namespace

QCoro::Task<> NativeStylusTextInputProxy::deactivateAllNativeInputsAsync() {
  KeyboardTransitionGuard::instance().markHideRequested();
  if (runningDeactivation()) {
    // A copy, because the first caller may reset the static while this coroutine is suspended.
    const tk::SharedTask<void> shared = *runningDeactivation();
    co_await shared;
    co_return;
  }
  if (editorChannels().isEmpty()) co_return;
  runningDeactivation() = tk::SharedTask<void>(editorChannels().sendToAll(QStringLiteral("setActive"), tk::ChannelValue(false)));
  const tk::SharedTask<void> running = *runningDeactivation();
  try {
    co_await running;
  } catch (...) {
    runningDeactivation().reset();
    throw;
  }
  runningDeactivation().reset();
}
