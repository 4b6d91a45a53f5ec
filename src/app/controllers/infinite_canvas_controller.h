#pragma once

#include <QString>

// The canvas configurations and viewports of the open study set.
class InfiniteCanvasController {
 public:
  virtual ~InfiniteCanvasController() = default;

  // Repaints every canvas viewport that shows the scope.
  virtual void refreshDocument(const QString& filePathName) = 0;
};
