#pragma once

#include "database/models/draw_path.h"

#include <QString>

// delete is a C++ keyword, hence delete_.
enum class EDrawPathChageType { add, update, delete_, replace };

// What one change of a canvas scope's strokes did, as the store's change
// signal sends it: each change once, in the order the changes were stored.
struct DrawPathChageInfo {
  QString filePathName;
  DrawPathList oldPaths;
  DrawPathList newPaths;
  EDrawPathChageType changeType;
};
