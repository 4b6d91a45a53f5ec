#pragma once

#include "database/models/draw_path.h"

#include <QString>

// delete is a C++ keyword, hence delete_.
enum class EDrawPathChageType { add, update, delete_, replace };

// What one change of a canvas scope's strokes did. Every change publishes a
// notice object of its own, so listeners that key caches on the latest
// notice see each change.
struct DrawPathChageInfo {
  QString filePathName;
  DrawPathList oldPaths;
  DrawPathList newPaths;
  EDrawPathChageType changeType;
};
