/*
 * Paints the nodes of the mind map in layers: resting cards, then ghosts of the dragged nodes,
 * then the branch buttons. paint() first picks the nodes that can show in the visible area and
 * decides whether cards are drawn plain, which the later steps read from _plainCards. Cards and
 * buttons are offered to the image stores with a look, a value holding what their drawing depends
 * on, and are drawn straight onto the canvas when no image is used. Whatever _drawCard() newly
 * comes to depend on therefore belongs in _lookOf() as well.
 */
#include "pages/mind/map_node_painter.h"

#include "controllers/draw_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/review_controller.h"
#include "folira/drawpath/stroke_renderer.h"
#include "models/doc_card_with_detail.h"
#include "pages/mind/mind_map_paint_colors.h"
#include "utils/canvas_night_mode.h"
#include "utils/card_canvas_file_name.h"
#include "utils/card_canvas_render_bounds.h"
#include "utils/draw_path_info_of.h"
#include "utils/pdf_ex_paragraph.h"

#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// With this factor a card radius of 8 * pt is about 2.82 map units.
constexpr double pt = 25.4 / 72;
constexpr double cardRadius = 8 * pt;
constexpr double contentRadius = 6 * pt;
constexpr double selectionOutset = 2 * pt;
constexpr double selectionRadius = 10 * pt;
constexpr double selectionStroke = 4 * pt;
constexpr double badgeSide = 18 * pt;
constexpr double badgeInset = 4 * pt;
constexpr double badgeRing = 1.3 * pt;
constexpr double gripStroke = 1 * pt;
// Every shape this painter strokes sets its pen first, and thousands of
// texts are painted in a row when the map is zoomed out.
constexpr auto textPen = PdfExParagraph::PenAfter::text;

// The content area: square on top, rounded at the bottom.
QPainterPath contentAreaPath(const QRectF& r) {
  // Runs clockwise from the top left. Each lower corner is a curve whose control point is the
  // corner of the rectangle itself.
  QPainterPath path;
  path.moveTo(r.topLeft());
  path.lineTo(r.topRight());
  path.lineTo(r.right(), r.bottom() - contentRadius);
  path.quadTo(r.bottomRight(), QPointF(r.right() - contentRadius, r.bottom()));
  path.lineTo(r.left() + contentRadius, r.bottom());
  path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - contentRadius));
  path.closeSubpath();
  return path;
}

// The picture whole, scaled to fit the slot and centred in it.
QRectF fittedPictureRect(const QRectF& slot, QSizeF picture) {
  QSizeF size;
  // Compares the slot's width with the width the picture would have at full slot height. In a slot
  // of 100 by 50 a 200 by 200 picture would be 50 wide, so it becomes 50 by 50; a 400 by 100
  // picture would be 200 wide, so the width limits it to 100 by 25. The picture must have a height
  // above zero.
  if (slot.width() > slot.height() * picture.width() / picture.height()) {
    size = QSizeF(slot.height() * picture.width() / picture.height(), slot.height());
  } else {
    size = QSizeF(slot.width(), picture.height() * slot.width() / picture.width());
  }
  return QRectF(slot.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// Device pixels per map unit.
double deviceScaleOf(const QPainter& canvas) { return std::sqrt(std::abs(canvas.deviceTransform().determinant())); }

// Where the node, its branch button (beside a card lower than the button
// too) and the outline's margin can draw.
QRectF reachOf(const MindNode& node) {
  // Must cover at least the exact bounds paint() tests afterwards, or a node whose button just
  // reaches into the view would be dropped too early.
  constexpr double side = MindNodeSize::branchButtonSide;
  return node.rect().adjusted(-2, -2 - side / 2, 2 + side, 2 + side / 2);
}

// Touching edges do not count, but a rectangle without height does when it lies inside: for one at
// 5 within 0 to 10, 5 > 0 and 5 < 10 hold. QRectF::intersects() would say no to it.
bool overlapsStrictly(const QRectF& a, const QRectF& b) {
  return a.right() > b.left() && a.left() < b.right() && a.bottom() > b.top() && a.top() < b.bottom();
}

}  // namespace

MapNodePainter::MapNodePainter(MindMapControllerImpl& controller, Stores stores, bool invertCanvasContent,
                               bool darkMode)
    : _controller(controller), _stores(stores), _invertCanvasContent(invertCanvasContent), _darkMode(darkMode) {}

// Without a visible area, each node that is not hidden is painted.
void MapNodePainter::paint(QPainter& canvas, std::optional<QRectF> visible, CardShapes shapes) {
  _requestedPictures.clear();
  canvas.setRenderHint(QPainter::Antialiasing);
  // Set before the cards are drawn, since both the look and the drawing read it. At 0.5 device
  // pixels per map unit the radius of 2.82 units is 1.41 pixels, and that is what gets compared
  // with plainCornerPixels.
  _plainCards = shapes == CardShapes::bySize && deviceScaleOf(canvas) * cardRadius < plainCornerPixels;
  // Each node's ancestors are looked at once, for whether it is hidden, and
  // only for a node near the view: walking up them costs more than the
  // rectangles.
  std::vector<std::pair<const MindNode*, std::optional<QRectF>>> shown;
  for (const auto& [id, node] : _controller.nodes()) {
    // A cheap first test with a generous rectangle; the exact bounds follow once the button is
    // known.
    if (visible && !reachOf(*node).intersects(*visible)) continue;
    if (node->isHidden()) continue;
    const auto button = node->shownBranchButtonRect();
    // The selection outline and the handle reach past the card.
    const QRectF bounds = button ? node->rect().united(*button) : node->rect();
    if (!visible || bounds.adjusted(-2, -2, 2, 2).intersects(*visible)) shown.emplace_back(node.get(), button);
  }
  // Split by layer, so that a dragged node lies over the resting cards whatever its place in the
  // node map, and no card covers a branch button.
  std::vector<const MindNode*> cards;
  std::vector<const MindNode*> dragged;
  std::vector<std::pair<const MindNode*, QRectF>> buttons;
  for (const auto& [node, button] : shown) {
    (node->state == NodeState::dragging ? dragged : cards).push_back(node);
    if (button) buttons.emplace_back(node, *button);
  }
  _drawCards(canvas, cards);
  for (const MindNode* node : dragged) _drawGhost(canvas, *node);
  _drawBranchButtons(canvas, buttons);
}

// Gives null for a node whose card is not in the map. The card store itself must be set, unlike
// the images, strokes and review stores, which are tested before use.
const DocCardWithDetail* MapNodePainter::_cardOf(const MindNode& node) const {
  const auto found = _stores.cards->cardMap().find(node.cardId());
  return found != _stores.cards->cardMap().end() ? found->second.get() : nullptr;
}

void MapNodePainter::_drawCards(QPainter& canvas, const std::vector<const MindNode*>& cards) {
  std::optional<DeviceImageCache<CardLook>::Frame> images;
  // One frame serves the whole pass over the cards and is bound to this canvas.
  if (_stores.images) images.emplace(_stores.images->cards, canvas);
  for (const MindNode* node : cards) {
    const DocCardWithDetail* card = _cardOf(*node);
    // The same drawing serves both ways: it fills a stored image through target, or runs on the
    // canvas when draw() returns false. It should therefore paint on target and not on the outer
    // canvas.
    const auto drawCard = [&](QPainter& target) { _drawCard(target, *node, card); };
    if (!images || !images->draw(node, node->rect(), _lookOf(*node, card), drawCard)) drawCard(canvas);
  }
}

void MapNodePainter::_drawBranchButtons(QPainter& canvas,
                                        const std::vector<std::pair<const MindNode*, QRectF>>& buttons) {
  std::optional<DeviceImageCache<ButtonLook>::Frame> images;
  if (_stores.images) images.emplace(_stores.images->buttons, canvas);
  for (const auto& button : buttons) {
    // The rectangle and the collapsed flag are all that _drawBranchButton() reads, so they make up
    // the whole look.
    const ButtonLook look{button.second, button.first->record.isCollapsedBranch};
    const auto drawButton = [&](QPainter& target) { _drawBranchButton(target, look.rect, look.collapsed); };
    if (!images || !images->draw(button.first, look.rect, look, drawButton)) drawButton(canvas);
  }
}

// Gives no look for a card whose drawing the look could not describe. A selected card is one of
// them: its outline reaches past node.rect(), the bounds _drawCards() gives for the image.
std::optional<MapNodePainter::CardLook> MapNodePainter::_lookOf(const MindNode& node,
                                                                const DocCardWithDetail* card) const {
  if (node.isSelected) return std::nullopt;
  CardLook look{.rect = node.rect(),
                                .cardRect = node.cardRect(),
                                .color = MindMapPaintColors::cardColor(card ? &card->card.color : nullptr).rgba(),
                                .plain = _plainCards,
                                .frame = node.record.branchStyle == BranchStyle::frame && !node.children.empty(),
                                .dark = _darkMode,
                                .reviewBadge = _showsReviewBadge(node),
                                .borderWidth = node.borderWidth,
                                .titleHeight = node.titleHeight,
                                .contentsHeight = node.contentsHeight,
                                .titlePadding = node.titlePadding,
                                .contentPadding = node.contentPadding,
                                .title = node.titlePainter};
  if (!card) return look;
  // The card's contents and the node's measured heights are separate lists; the shorter one limits
  // the loop, here as in _drawContents().
  const std::size_t count = std::min(card->contents.size(), node.contentHeights.size());
  look.contents.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const DocCardContent& content = card->contents[i]->content;
    // A canvas content depends on the viewport and on the strokes, and a text being edited is left
    // out of the drawing; neither shows in the look, so such a card gets none.
    if (content.type == EPickType::canvas || _controller.editingTextInputContentId == content.id) return std::nullopt;
    CardLook::Content shown{.type = content.type, .height = node.contentHeights[i]};
    if (content.type == EPickType::rectangleExtract) {
      // The cache key changes when the picture's pixels do. 0 stands for the placeholder, so a
      // picture that arrives later makes a different look.
      const QImage* picture = _pictureOf(node, content);
      shown.picture = picture ? picture->cacheKey() : 0;
    } else if (i < node.contentPainters.size()) {
      shown.text = node.contentPainters[i];
    }
    look.contents.push_back(std::move(shown));
  }
  return look;
}

// Paints from back to front: frame, card, selection outline, title, contents, badge and handle.
// Without a card it still draws the node with the colour for none, and its title.
void MapNodePainter::_drawCard(QPainter& canvas, const MindNode& node, const DocCardWithDetail* card) {
  const QColor color = MindMapPaintColors::cardColor(card ? &card->card.color : nullptr);
  const double b = node.borderWidth;
  const QRectF cardRect = node.cardRect();
  if (node.record.branchStyle == BranchStyle::frame && !node.children.empty()) {
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(color, b));
    // The stroke is centred on its path, so moving the path in by half the width keeps it inside
    // the node: with a border of 2 the path lies 1 inside and the pen covers 0 to 2.
    canvas.drawRoundedRect(node.rect().adjusted(b / 2, b / 2, -b / 2, -b / 2), cardRadius, cardRadius);
  }
  if (_plainCards) {
    // The outline has the fill's colour and lies inside it: only the
    // coverage of the edge pixels would change, by its width's share.
    // Filled straight, as a rectangle without a pen is drawn, but without
    // setting the painter's brush and pen for each card.
    canvas.fillRect(cardRect, color);
  } else {
    // Fill and outline are drawn apart: the fill takes the full rectangle, the outline one moved
    // in by half its width.
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(color);
    canvas.drawRoundedRect(cardRect, cardRadius, cardRadius);
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(color, b));
    canvas.drawRoundedRect(cardRect.adjusted(b / 2, b / 2, -b / 2, -b / 2), cardRadius, cardRadius);
  }
  if (node.isSelected) {
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(MindMapPaintColors::blue, selectionStroke));
    const double o = selectionOutset;
    canvas.drawRoundedRect(node.rect().adjusted(-o, -o, o, o), selectionRadius, selectionRadius);
  }
  if (node.titlePainter) {
    node.titlePainter->paint(canvas, cardRect.topLeft() + QPointF(b + node.titlePadding.left(), b + node.titlePadding.top()),
                             {}, textPen);
  }
  if (card) _drawContents(canvas, node, *card);
  _drawReviewBadge(canvas, node);
  if (node.isSelected) _drawResizeHandle(canvas, node);
}

void MapNodePainter::_drawContents(QPainter& canvas, const MindNode& node, const DocCardWithDetail& card) {
  if (node.contentsHeight == 0) return;
  const double b = node.borderWidth;
  const QRectF cardRect = node.cardRect();
  // Starts below the border and the title. A card 100 wide with a border of 2 and a title of 20
  // has its area 2 from the left, 22 from the top and 96 wide.
  const QRectF area(cardRect.left() + b, cardRect.top() + b + node.titleHeight, cardRect.width() - 2 * b,
                    node.contentsHeight);
  if (_plainCards) {
    canvas.fillRect(area, MindMapPaintColors::white);
  } else {
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(MindMapPaintColors::white);
    canvas.drawPath(contentAreaPath(area));
  }
  // The top left of the current content's slot; it moves down by each content's height in turn.
  QPointF origin = area.topLeft();
  const std::size_t count = std::min(card.contents.size(), node.contentHeights.size());
  for (std::size_t i = 0; i < count; ++i) {
    const DocCardContent& content = card.contents[i]->content;
    switch (content.type) {
      case EPickType::textExtract:
      case EPickType::textInput:
        // While a text is being edited its slot stays blank. The same happens when it has no
        // painter yet.
        if (i < node.contentPainters.size() && node.contentPainters[i] &&
            _controller.editingTextInputContentId != content.id) {
          node.contentPainters[i]->paint(canvas, origin + QPointF(node.contentPadding.left(), node.contentPadding.top()),
                                         {}, textPen);
        }
        break;
      case EPickType::canvas:
        _drawCanvasContent(canvas, node, content, origin, i);
        break;
      case EPickType::rectangleExtract:
        _drawPicture(canvas, node, content, origin, node.contentHeights[i]);
        break;
    }
    // Moves on even when nothing was drawn, so the contents below keep their places.
    origin.ry() += node.contentHeights[i];
  }
}

void MapNodePainter::_drawPicture(QPainter& canvas, const MindNode& node, const DocCardContent& content,
                                  QPointF origin, double slotHeight) {
  const double padding = node.contentPadding.left();
  // The left padding is used on all four sides. With a node 100 wide, a border of 2 and a padding
  // of 4 the slot is 88 wide, and a height of 50 leaves 42.
  const QRectF slot(origin + QPointF(padding, padding),
                    QSizeF(node.width() - 2 * node.borderWidth - 2 * padding, slotHeight - 2 * padding));
  const QImage* image = _pictureOf(node, content);
  // Until there is a picture, a rounded box fills the slot. Its colours follow the dark mode, one
  // reason for the dark flag in the look.
  if (!image) {
    canvas.setBrush(QColor::fromRgba(_darkMode ? 0xFF252B35 : 0xFFF1F4F8));
    canvas.setPen(QPen(QColor::fromRgba(_darkMode ? 0xFF3B4554 : 0xFFD8E0EA), 1.0));
    canvas.drawRoundedRect(slot, 6.0, 6.0);
    return;
  }
  // Saved so that smooth scaling applies to this picture and not to what is painted next.
  canvas.save();
  canvas.setRenderHint(QPainter::SmoothPixmapTransform);
  canvas.drawImage(fittedPictureRect(slot, image->size()), *image);
  canvas.restore();
}

void MapNodePainter::_drawCanvasContent(QPainter& canvas, const MindNode& node, const DocCardContent& content,
                                        QPointF origin, std::size_t index) {
  const double padding = node.contentPadding.left();
  const double cw = node.width() - 2 * node.borderWidth - 2 * padding;
  const QRectF slot(origin.x() + padding, origin.y() + node.contentPadding.top(), cw,
                    node.contentHeights[index] - 2 * padding);
  const auto viewport = _controller.viewPortCanvasRect();
  // Without a known viewport, or with the slot outside it, not even the background is drawn, which
  // spares a look through the strokes.
  if (!viewport || !overlapsStrictly(slot, *viewport)) return;
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(QColor::fromRgba(_invertCanvasContent ? 0xFF050505 : 0xFFF3F5F9));
  canvas.drawRect(slot);
  canvas.save();
  // Strokes may run past the visible part of the card's canvas; the clip holds them in the slot
  // and adds to a clip already set.
  canvas.setClipRect(slot, Qt::IntersectClip);
  const QRectF visible = _controller._resolveCardCanvasVisibleRect(content, cw);
  // Scales the visible part to the slot's width: 176 units across 88 give 0.5. A width of zero on
  // either side falls back to 1, which avoids a division by zero.
  const double s = cw > 0 && visible.width() > 0 ? cw / visible.width() : 1;
  // Puts the visible part's top left on the slot's. With s = 0.5, a visible left of 20 and a slot
  // left of 10 the shift is 0, and 20 * 0.5 lands on 10. The shift is in unscaled units, so it
  // must come before scale().
  canvas.translate(slot.left() - visible.left() * s, slot.top() - visible.top() * s);
  canvas.scale(s, s);
  _paintCardCanvasDrawPaths(canvas, CardCanvasFileName::fromContentId(content.id), visible);
  canvas.restore();
}

// Expects the painter to be already in the coordinates of the card's canvas, the ones visible and
// the stroke bounds are given in.
void MapNodePainter::_paintCardCanvasDrawPaths(QPainter& canvas, const QString& scope, const QRectF& visible) {
  if (!_stores.strokes) return;
  std::vector<DrawPathInfo> strokes;
  for (const auto& stroke : _stores.strokes->getDocumentDrawPath(scope)) {
    if (!stroke->visable || stroke->positionType != EPositionType::canvas) continue;
    // Strokes outside the visible part are dropped before they are converted for the renderer.
    if (!overlapsStrictly(CardCanvasRenderBounds::drawPathBounds(*stroke), visible)) continue;
    strokes.push_back(drawPathInfoOf(*stroke, {.invertCanvasColors = _invertCanvasContent}));
  }
  if (strokes.empty()) return;
  StrokeRenderer().renderStrokes(canvas, strokes, {.cacheStableStrokeBatch = false, .darkMode = _darkMode});
}

// Gives null when the picture has no resolved path, is not among the node's images or is a null
// image, so callers have one case to handle. The pointer leads into node.extractImages and holds
// only while that entry stays.
const QImage* MapNodePainter::_pictureOf(const MindNode& node, const DocCardContent& content) const {
  // A node without images skips the path lookup.
  const auto path = node.extractImages.empty() ? std::nullopt : _controller.passResolvedPicturePath(content);
  const auto image = path ? node.extractImages.find(*path) : node.extractImages.end();
  return image == node.extractImages.end() || image->second.isNull() ? nullptr : &image->second;
}

// Asked by the look as well as by the drawing, so both agree on whether the badge shows. It needs
// a review store, a card id and a current group for the study set.
bool MapNodePainter::_showsReviewBadge(const MindNode& node) const {
  if (!_stores.review || node.cardId().isEmpty()) return false;
  const QString setId = _controller.studySet.id;
  const auto group = _stores.review->getCurrentReviewGroupIdForStudySet(setId);
  return group && _stores.review->hasStudyCardReviewMembershipInGroup(*group, node.cardId(), setId);
}

void MapNodePainter::_drawReviewBadge(QPainter& canvas, const MindNode& node) {
  if (!_showsReviewBadge(node)) return;
  const QRectF cardRect = node.cardRect();
  // Lies in the card's top right corner: its left edge is 4 * pt + 18 * pt from the card's right.
  const QRectF badge(cardRect.right() - badgeInset - badgeSide, cardRect.top() + badgeInset, badgeSide, badgeSide);
  canvas.setBrush(MindMapPaintColors::white);
  canvas.setPen(QPen(MindMapPaintColors::reviewBadge, badgeRing));
  canvas.drawEllipse(badge);
  // A bookmark with a tick: the card is in the current review group.
  const double u = badgeSide / 18;
  QPainterPath mark;
  // The points lie on a grid of 18 by 18 over the badge, so the tick scales with badgeSide.
  mark.moveTo(badge.left() + 5 * u, badge.top() + 9.5 * u);
  mark.lineTo(badge.left() + 8 * u, badge.top() + 12.5 * u);
  mark.lineTo(badge.left() + 13 * u, badge.top() + 6 * u);
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(QPen(MindMapPaintColors::reviewBadge, 1.6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  canvas.drawPath(mark);
}

void MapNodePainter::_drawResizeHandle(QPainter& canvas, const MindNode& node) {
  const QRectF r = node.dragHandleRect();
  // Goes from the top right in a curve towards the bottom right corner to the bottom left; closing
  // it adds the diagonal, so the shape fills the lower right half.
  QPainterPath path(r.topRight());
  path.quadTo(r.bottomRight(), r.bottomLeft());
  path.closeSubpath();
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(MindMapPaintColors::blue);
  canvas.drawPath(path);
  canvas.setPen(QPen(MindMapPaintColors::white, gripStroke, Qt::SolidLine, Qt::RoundCap));
  // Two parallel diagonals. In a handle of 10 by 10 the first runs from (3.5, 8.2) to (8.2, 3.5),
  // the second from (5.5, 8.2) to (8.2, 5.5).
  for (const double v : {0.65, 0.45}) {
    canvas.drawLine(QPointF(r.right() - r.width() * v, r.bottom() - r.height() * 0.18),
                    QPointF(r.right() - r.width() * 0.18, r.bottom() - r.height() * v));
  }
}

// Sizes follow from the width alone: at 20 the circle has a radius of 10, the bar is 10 long and
// the pen 2 wide.
void MapNodePainter::_drawBranchButton(QPainter& canvas, const QRectF& r, bool collapsed) {
  const double w = r.width();
  const QPointF c = r.center();
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(MindMapPaintColors::grey);
  canvas.drawEllipse(c, w / 2, w / 2);
  canvas.setPen(QPen(MindMapPaintColors::white, w / 10, Qt::SolidLine, Qt::RoundCap));
  canvas.drawLine(c - QPointF(w / 4, 0), c + QPointF(w / 4, 0));
  // The second bar turns the minus into a plus for a collapsed branch.
  if (collapsed) canvas.drawLine(c - QPointF(0, w / 4), c + QPointF(0, w / 4));
}

// Shows the place and size of a dragged node without its title or contents. The fill's alpha of 50
// out of 255 lets the cards beneath show through.
void MapNodePainter::_drawGhost(QPainter& canvas, const MindNode& node) {
  QColor fill = MindMapPaintColors::grey;
  fill.setAlpha(50);
  canvas.setBrush(fill);
  canvas.setPen(QPen(MindMapPaintColors::red, 2.0));
  canvas.drawRoundedRect(node.rect(), cardRadius, cardRadius);
}
