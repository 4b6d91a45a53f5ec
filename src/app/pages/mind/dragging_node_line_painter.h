#pragma once

#include "models/mind_node.h"

#include <QPainter>

#include <memory>

// The inner connectors of the subtree being dragged.
class DraggingNodeLinePainter {
 public:
  explicit DraggingNodeLinePainter(const std::shared_ptr<MindNode>& draggingNode) : _draggingNode(draggingNode) {}
  void paint(QPainter& canvas) const;

 private:
  const std::shared_ptr<MindNode>& _draggingNode;
};
