#pragma once

#include "controllers/mind_map_controller_impl.h"
#include "database/models/e_pick_type.h"
#include "utils/device_image_cache.h"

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
  // Everything a card's pixels depend on besides the device transform.
  struct CardLook {
    struct Content {
      EPickType type = EPickType::textExtract;
      std::shared_ptr<const PdfExParagraph> text;
      qint64 picture = 0;
      double height = 0;
      bool operator==(const Content&) const = default;
    };
    QRectF rect;
    QRectF cardRect;
    QRgb color = 0;
    bool plain = false;
    bool frame = false;
    bool dark = false;
    bool reviewBadge = false;
    double borderWidth = 0;
    double titleHeight = 0;
    double contentsHeight = 0;
    QMarginsF titlePadding;
    QMarginsF contentPadding;
    std::shared_ptr<const PdfExParagraph> title;
    std::vector<Content> contents;
    bool operator==(const CardLook&) const = default;
  };
  struct ButtonLook {
    QRectF rect;
    bool collapsed = false;
    bool operator==(const ButtonLook&) const = default;
  };
  // The view that paints frame after frame keeps these; cards and branch
  // buttons are drawn from them.
  struct Images {
    DeviceImageCache<CardLook> cards;
    DeviceImageCache<ButtonLook> buttons;
  };

  struct Stores {
    const PdfCardController* cards = nullptr;
    const ReviewController* review = nullptr;
    DrawController* strokes = nullptr;
    Images* images = nullptr;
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
  const DocCardWithDetail* _cardOf(const MindNode& node) const;
  void _drawCards(QPainter& canvas, const std::vector<const MindNode*>& cards);
  void _drawBranchButtons(QPainter& canvas, const std::vector<std::pair<const MindNode*, QRectF>>& buttons);
  // None for a card drawn differently every frame: selected, edited, or
  // showing a canvas, which is culled by the view.
  std::optional<CardLook> _lookOf(const MindNode& node, const DocCardWithDetail* card) const;
  void _drawCard(QPainter& canvas, const MindNode& node, const DocCardWithDetail* card);
  void _drawContents(QPainter& canvas, const MindNode& node, const DocCardWithDetail& card);
  void _drawPicture(QPainter& canvas, const MindNode& node, const DocCardContent& content, QPointF origin,
                    double slotHeight);
  void _drawCanvasContent(QPainter& canvas, const MindNode& node, const DocCardContent& content, QPointF origin,
                          std::size_t index);
  void _paintCardCanvasDrawPaths(QPainter& canvas, const QString& scope, const QRectF& visible);
  const QImage* _pictureOf(const MindNode& node, const DocCardContent& content) const;
  bool _showsReviewBadge(const MindNode& node) const;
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
