#pragma once

#include <QCoroTask>
#include <QRectF>
#include <QString>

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
  // is in its centre.
  virtual QCoro::Task<void> centerOnCanvasRectAsync(QString filePathName, QRectF rect, int viewportIndex) = 0;
  // Marks the rectangle on the canvas as the picked search hit.
  virtual void showSearchHighlight(QRectF rect, QString filePathName) = 0;
};
