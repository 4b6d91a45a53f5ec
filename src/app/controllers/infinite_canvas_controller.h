#pragma once

#include "database/models/infinite_canvas_config.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// The canvas configurations and viewports of the open study set.
class InfiniteCanvasController {
 public:
  virtual ~InfiniteCanvasController() = default;

  // Repaints every canvas viewport that shows the scope.
  virtual void refreshDocument(const QString& filePathName) = 0;

  // Creates the scope's configuration row when it has none; raises when
  // that fails.
  virtual QCoro::Task<void> ensureConfigAsync(QString filePathName) = 0;
  // Drops what is loaded and reads the open scopes again.
  virtual QCoro::Task<void> reloadAsync() = 0;

  // Moves the canvas of the viewport so that the rectangle (millimetres)
  // is in its centre, zoomed to fit unless preserveZoom.
  virtual QCoro::Task<void> centerOnCanvasRectAsync(QString filePathName, QRectF rect, int viewportIndex,
                                                    bool preserveZoom = false) = 0;
  // Marks the rectangle on the canvas as the picked search hit.
  virtual void showSearchHighlight(QRectF rect, QString filePathName) = 0;
  // The canvas point (millimetres) in the middle of the viewport that shows
  // the scope; none while the viewport's size is not known.
  virtual std::optional<QPointF> getViewportCenterInCanvas(const QString& filePathName, int viewportIndex) const = 0;
  // The scope's cached configuration, if loaded.
  virtual std::optional<InfiniteCanvasConfig> getConfig(const QString& filePathName) const = 0;
  // Stores the background; true at once when it is already the scope's.
  // A stored change raises configRevision and repaints the scope.
  virtual QCoro::Task<bool> updateBackgroundStyleAsync(QString filePathName, InfiniteCanvasBackgroundStyle style) = 0;
  tk::Rx<qint64> configRevision{0};
};
