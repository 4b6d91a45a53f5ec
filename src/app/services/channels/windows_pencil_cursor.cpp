/*
 * Sends activate and deactivate to the runner over one channel, the first awaited and the second
 * detached.
 */
#include "services/channels/windows_pencil_cursor.h"

#include "toolkit/async/detach.h"
#include "toolkit/channel/method_channel.h"
#include "utils/app_engine.h"

namespace {

tk::MethodChannel penCursorChannel() {
  return tk::MethodChannel(QStringLiteral("vorazo/pen_cursor"), AppEngine::instance().messenger());
}

// The channel is a temporary that lives until the awaited call has ended; the name is taken by
// value so that the coroutine owns it when the caller has moved on.
QCoro::Task<> invoke(QString method) { co_await penCursorChannel().invokeMethod(method); }

}  // namespace

PencilCursorSession WindowsPencilCursor::createSession(int pointerDevice) { return PencilCursorSession(pointerDevice); }

QCoro::Task<> PencilCursorSession::activate() { co_await invoke(QStringLiteral("activate")); }

void PencilCursorSession::dispose() {
  tk::detach(invoke(QStringLiteral("deactivate")), QStringLiteral("restoring the arrow cursor"));
}
