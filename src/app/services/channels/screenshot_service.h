#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <optional>

// A region of the screen the user drags out, taken by the runner.
class ScreenshotService {
 public:
  // The PNG bytes of the region; nothing when the user cancelled. Failures
  // of the runner reach the caller.
  static QCoro::Task<std::optional<QByteArray>> captureRegionAsync(bool hideApp);
};
