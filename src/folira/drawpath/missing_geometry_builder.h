#pragma once

#include "folira/drawpath/draw_path_info.h"

#include <QCoroTask>

#include <vector>

// Builds, side by side on InkWorkers, the finished geometry that
// StrokeRenderer would otherwise build on the spot for strokes new to it,
// and keeps it where the renderer looks for it: a host about to draw many
// such strokes at once (a picture of a canvas just opened) waits for the
// workers instead of uniting thousands of outlines on the UI thread, which
// keeps turning meanwhile. A batch whose build fails is left to be built
// where it is drawn. UI thread only.
class MissingGeometryBuilder {
 public:
  static QCoro::Task<void> buildAsync(const std::vector<DrawPathInfo>& strokes);
};
