#pragma once

#include "controllers/mind_map_controller.h"

#include <QPainter>

// The connectors from tree-style parents to their children at rest.
class FixedNodeLinePainter {
 public:
  static constexpr double startOffset = 19.8 * 25.4 / 72;

  explicit FixedNodeLinePainter(const MindMapController::NodeMap& nodes) : _nodes(nodes) {}
  void paint(QPainter& canvas) const;
  // The connector into the node, or none when it has none drawn.
  static bool strokeConnector(QPainter& canvas, const MindNode& node);

 private:
  const MindMapController::NodeMap& _nodes;
};
