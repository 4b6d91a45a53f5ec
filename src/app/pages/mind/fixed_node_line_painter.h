#pragma once

#include "controllers/mind_map_controller.h"
#include "utils/device_image_cache.h"

#include <QPainter>
#include <QRectF>

#include <array>
#include <optional>

// The connectors from tree-style parents to their children at rest.
class FixedNodeLinePainter {
 public:
  static constexpr double startOffset = 19.8 * 25.4 / 72;
  static constexpr double penWidth = 1.0;

  // The elbow's corners, in map units, as it is stroked.
  struct ConnectorLook {
    std::array<QPointF, 4> points;
    bool operator==(const ConnectorLook&) const = default;
  };
  // The view that paints frame after frame keeps one; the connectors are
  // drawn from it.
  using Images = DeviceImageCache<ConnectorLook>;

  explicit FixedNodeLinePainter(const MindMapController::NodeMap& nodes, Images* images = nullptr)
      : _nodes(nodes), _images(images) {}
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
  // The connector's corners pulled into the area; none without one there.
  static std::optional<ConnectorLook> _connectorInto(const MindNode& node, const QRectF& area);
  static void _stroke(QPainter& canvas, const ConnectorLook& connector);

  const MindMapController::NodeMap& _nodes;
  Images* _images;
};
