#pragma once

#include <QString>

#include <vector>

// How a command brings the page viewers of a changed scope up to date.
enum class ViewerRefresh {
  // The application's page layers only; page images stay.
  pdfDrawRefresh,
  // One coalesced rebuild after the current frame.
  invalidate,
  // Pages composed again with new expansions, rebuilt after the frame.
  releaseImagesThenInvalidate,
  // Pages composed again and laid out at once.
  releaseImagesThenRelayout,
};

// Every ready viewer of the scope, while a document controller is
// registered.
void refreshViewersOf(const QString& filePathName, ViewerRefresh how = ViewerRefresh::pdfDrawRefresh);
// Viewers of the scope, then the mind-map nodes showing it when it is a
// card canvas.
void repaintScope(const QString& filePathName, ViewerRefresh how = ViewerRefresh::pdfDrawRefresh);
// The same, the canvas viewports of each scope included.
void repaintScopesWithCanvases(const std::vector<QString>& filePathNames);
