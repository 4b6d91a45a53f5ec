#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>

struct MindNode;

// Where a dragged node would land among its siblings: it stays under
// parent, at childInsertIndex among the other children. Without a sort
// index the move renumbers the children itself.
struct MindMapSiblingDropTarget {
  std::shared_ptr<MindNode> parent;
  std::optional<qint64> sortIndex;
  int childInsertIndex = 0;
};
