#pragma once

#include <QCoroTask>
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
};
