#pragma once

#include "database/models/draw_path.h"

#include <QStringList>

namespace tk::test {

// The ids of strokes, in their order.
inline QStringList idsOf(const DrawPathList& strokes) {
  QStringList ids;
  for (const auto& stroke : strokes) ids << stroke->id;
  return ids;
}

}  // namespace tk::test
