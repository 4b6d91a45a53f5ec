#pragma once

#include "services/channels/screenshot_service.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Takes a region of the screen the user picks and inserts it, as a PNG
// picture 100 points wide, into the document of the active viewport: on a
// PDF in the middle of the visible part of the page that shows most, and
// selected when the current page tool takes an injected selection; on a
// canvas in the middle of the active viewport, not selected. The document,
// page and point are those found before the capture started.
class ScreenshotCapture {
 public:
  using Capture = std::function<QCoro::Task<std::optional<QByteArray>>(bool hideApp)>;
  using ShowMessage = std::function<void(const QString& message)>;

  static const QString noShownPage;
  static const QString captureFailed;
  // While canvases cannot say where their viewport's middle is.
  static const QString canvasUnavailable;

  // Runs with the controllers registered when it starts. Tells the user
  // only of a failed capture, of a PDF without a page in view and of a
  // canvas while canvases are not there; a
  // cancelled capture, a loading viewer, a layer that cannot be written
  // (the layer store says why) or a failed insertion end it quietly.
  static QCoro::Task<void> handleScreenshotCaptureAsync(bool hideApp, ShowMessage showMessage,
                                                        Capture capture = &ScreenshotService::captureRegionAsync);
};
