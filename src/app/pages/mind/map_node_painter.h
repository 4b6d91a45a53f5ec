#pragma once

#include "controllers/mind_map_controller_impl.h"

#include <QPainter>
#include <QSizeF>

#include <map>
#include <optional>

class PdfCardController;
class ReviewController;
class DrawController;
struct DocCardContent;

// The cards of the mind map with their titles, contents, selection, resize
// handle and review badge, the ghosts of dragged nodes on top, and the
// branch buttons. Painting only: the texts were laid out when the
// controller measured the nodes, the pictures decoded by its image loading.
class MapNodePainter {
 public:
  struct Stores {
    const PdfCardController* cards = nullptr;
    const ReviewController* review = nullptr;
    DrawController* strokes = nullptr;
  };

  MapNodePainter(MindMapControllerImpl& controller, Stores stores, bool invertCanvasContent, bool darkMode);

  // Cards whose corners round off less than plainCornerPixels device pixels
  // are drawn as plain rectangles, which look the same and fill far faster
  // when the whole map is in view; full keeps every card rounded.
  enum class CardShapes { bySize, full };
  static constexpr double plainCornerPixels = 0.6;

  // Nodes outside visible are passed over; what shows is the same as
  // painting them all.
  void paint(QPainter& canvas, std::optional<QRectF> visible = std::nullopt, CardShapes shapes = CardShapes::bySize);
  bool shouldRepaint(const MapNodePainter& old) const {
    return old._invertCanvasContent != _invertCanvasContent || old._darkMode != _darkMode;
  }
  // Picture path to the largest display size asked for during the last
  // paint.
  const std::map<QString, QSizeF>& requestedPictures() const { return _requestedPictures; }

 private:
  void _drawCard(QPainter& canvas, const MindNode& node);
  void _drawContents(QPainter& canvas, const MindNode& node, const DocCardWithDetail& card);
  void _drawPicture(QPainter& canvas, const MindNode& node, const DocCardContent& content, QPointF origin,
                    double slotHeight);
  void _drawCanvasContent(QPainter& canvas, const MindNode& node, const DocCardContent& content, QPointF origin,
                          std::size_t index);
  void _paintCardCanvasDrawPaths(QPainter& canvas, const QString& scope, const QRectF& visible);
  void _drawReviewBadge(QPainter& canvas, const MindNode& node);
  static void _drawResizeHandle(QPainter& canvas, const MindNode& node);
  static void _drawBranchButton(QPainter& canvas, const QRectF& r, bool collapsed);
  static void _drawGhost(QPainter& canvas, const MindNode& node);

  MindMapControllerImpl& _controller;
  Stores _stores;
  bool _invertCanvasContent;
  bool _darkMode;
  std::map<QString, QSizeF> _requestedPictures;
  bool _plainCards = false;
};
