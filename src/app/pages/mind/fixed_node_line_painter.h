#pragma once

#include "controllers/mind_map_controller.h"

#include <QPainter>
#include <QRectF>

// The connectors from tree-style parents to their children at rest.
class FixedNodeLinePainter {
 public:
  static constexpr double startOffset = 19.8 * 25.4 / 72;
  static constexpr double penWidth = 1.0;

  explicit FixedNodeLinePainter(const MindMapController::NodeMap& nodes) : _nodes(nodes) {}
  // Connectors wholly outside what the painter can mark are passed over:
  // a large map has thousands, and a frame shows a few of them.
  void paint(QPainter& canvas) const;
  // The map area the painter can mark, grown by the connector's pen and
  // two device pixels of antialiasing.
  static QRectF markableArea(const QPainter& canvas);
  // The connector into the node, or none when it has none drawn or it lies
  // outside the area.
  static bool strokeConnector(QPainter& canvas, const MindNode& node, const QRectF& area);

 private:
  const MindMapController::NodeMap& _nodes;
};
