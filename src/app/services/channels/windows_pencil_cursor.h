#pragma once

#include <QCoroTask>

class PencilCursorSession;

// The runner's pencil mouse cursor for the pen tools.
class WindowsPencilCursor {
 public:
  static PencilCursorSession createSession(int pointerDevice);
};

// The pencil cursor shown for one pointer device until the session goes.
class PencilCursorSession {
 public:
  explicit PencilCursorSession(int pointerDevice) : _pointerDevice(pointerDevice) {}

  int pointerDevice() const { return _pointerDevice; }
  // Raises the runner's "cursor_load_failed" when it has no cursor to show.
  QCoro::Task<> activate();
  // Puts the arrow back without waiting for the runner.
  void dispose();

 private:
  int _pointerDevice;
};
