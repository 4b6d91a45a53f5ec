/*
 * Turns the nodes of a mind-map preview into measured cards, arranges them and paints them on a
 * surface that pans and zooms. A new preview is measured first, then the focused node's relatives
 * are put in columns, trees with frames are laid out again, and the result is shifted to a fixed
 * margin. The view is refitted when the nodes' geometry or the surface's size has changed.
 * Painting reads the finished layout, whose entries point into the preview, so the two have to be
 * replaced together. Pictures are requested by the first paint that needs them and trigger a
 * repaint on arrival.
 */
#include "pages/review/review_mind_map_preview_view.h"

#include "models/frame_layout.h"
#include "models/mind_node.h"
#include "models/note_position.h"
#include "pages/review/review_infinite_canvas_painter.h"
#include "pages/review/review_picture_path.h"
#include "pages/widgets/pan_zoom_surface.h"
#include "toolkit/async/detach.h"
#include "utils/card_rich_text_helper.h"
#include "utils/mind_map_render_helper.h"
#include "utils/pdf_ex_image_cache.h"
#include "utils/pdf_ex_paragraph.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Whole points in mind-map millimetres.
constexpr double pt2 = 0.7055555555555555;
// A point is 25.4 / 72 ≈ 0.3528 mm, so four of them make 1.411.
constexpr double pt4 = 1.411111111111111;
constexpr double pt6 = 2.1166666666666663;
constexpr double pt8 = 2.822222222222222;
constexpr double pt12 = 4.2333333333333325;
constexpr double pt16 = 5.644444444444444;
constexpr double pt20 = 7.055555555555555;
constexpr double pt24 = 8.466666666666665;
constexpr double pt25 = 8.819444444444443;
constexpr double pt50 = 17.638888888888886;
constexpr double pt120 = 42.33333333333333;
// 360 by 300 points, for canvas blocks that have no stored size.
constexpr double defaultCanvasWidth = 126.99999999999999;
constexpr double defaultCanvasHeight = 105.83333333333333;
constexpr double maxImageHeight = 350;
constexpr double canvasMargin = 80;
// The total kept free along an axis when fitting, in view pixels: at least 24 on either side
// unless the scale limits interfere.
constexpr double fitSpare = 48;
constexpr QRgb lineColor = 0xFF9E9E9E;
constexpr QRgb focusColor = 0xFF2563EB;

TextStyle blackText(double fontSize) {
  TextStyle style;
  style.fontSize = fontSize;
  style.color = 0xFF000000;
  return style;
}

// The stored size, at least 1 wide and 42.3 high.
QSizeF resolveCanvasSize(std::optional<QSizeF> stored) {
  const QSizeF size = stored.value_or(QSizeF(defaultCanvasWidth, defaultCanvasHeight));
  return {std::max(size.width(), 1.0), std::max(size.height(), pt120)};
}

// Shrinks the height in proportion when the offered width is smaller, and does not enlarge it: a
// 127 × 105.83 canvas is 52.9 high at width 63.5 and stays 105.83 at width 200. An infinite,
// undefined or non-positive width leaves the stored height.
double resolveCanvasPreviewHeight(std::optional<QSizeF> stored, double width) {
  const QSizeF size = resolveCanvasSize(stored);
  if (std::isfinite(width) && width > 0 && width < size.width()) return size.height() * width / size.width();
  return size.height();
}

ReviewMindMapBlockLayout buildBlockLayout(const ReviewResolvedContentBlock& block, double contentWidth,
                                           double contentFontSize) {
  // The height starts with the padding above and below, the same pt6 that _paintBlock() takes off
  // again; the two have to change together. The layout points at the block and does not copy it.
  ReviewMindMapBlockLayout layout{&block, 2 * pt6, nullptr};
  switch (block.type) {
    case ReviewResolvedBlockType::text: {
      const TextStyle style = blackText(contentFontSize);
      // Styled characters take precedence and are first scaled to the node's content size; the
      // plain text is used when there are none.
      const CardTextSpan span =
          block.styledCharacters.empty()
              ? CardTextSpan{.text = block.text.value_or(QString()), .style = style}
              : CardRichTextHelper::buildTextSpan(CardRichTextHelper::scaleForDisplay(block.styledCharacters, contentFontSize),
                                                  style);
      layout.text = MindMapRenderHelper::measureTextSpan(span, contentWidth, MindNodeSize::lineHeight);
      layout.height += layout.text->height();
      break;
    }
    case ReviewResolvedBlockType::image: {
      // The ratio is width over height: at a content width of 100, a ratio of 2 gives 50, and 0.2
      // gives 500, cut to 350. Without a positive ratio the block is 20 high, which leaves room
      // for the missing-picture text.
      const double ratio = block.imageAspectRatio.value_or(0);
      double height = ratio > 0 ? std::min(contentWidth / ratio, maxImageHeight) : 0;
      if (!(height > 0)) height = 20;
      layout.height += height;
      break;
    }
    case ReviewResolvedBlockType::canvas:
      layout.height += resolveCanvasPreviewHeight(block.canvasSize, contentWidth);
      break;
  }
  return layout;
}

// Measures a node and gives it a card at its stored position. The card and outer rectangles start
// out equal.
ReviewMindMapNodeLayout buildNodeLayout(const ReviewMindMapNodePreview& node) {
  ReviewMindMapNodeLayout layout;
  layout.node = &node;
  const double w = node.width;
  const double contentWidth = w - 2 * pt6 - pt4;
  // Trimming serves the test for an empty title; the text measured below is the untrimmed one.
  const QString title = node.title.value_or(QString()).trimmed();
  if (!title.isEmpty()) {
    layout.title = MindMapRenderHelper::measureText(*node.title, blackText(node.titleTextFontSize), contentWidth,
                                                    MindNodeSize::lineHeight);
    layout.titleHeight = layout.title->height() + 2 * pt6;
  } else {
    // An untitled node still gets a coloured band, as high as the padding of a title alone.
    layout.titleHeight = pt12;
  }
  // The additional pt4 ends up below the last block, since painting starts the blocks right under
  // the title.
  double height = layout.titleHeight + pt4;
  for (const ReviewResolvedContentBlock& block : node.blocks) {
    layout.blocks.push_back(buildBlockLayout(block, contentWidth, node.contentTextFontSize));
    height += layout.blocks.back().height;
  }
  // The stored position is the middle of the card's left edge: y = 50 with a height of 20 puts the
  // top at 40 and the bottom at 60.
  const QRectF rect(node.position.x(), node.position.y() - height / 2, w, height);
  layout.cardRect = layout.outerRect = rect;
  return layout;
}

// Top to bottom, then left to right. The id settles equal positions, so the order does not depend
// on how std::sort treats ties.
bool precedesInTreeOrder(const ReviewMindMapNodeLayout& a, const ReviewMindMapNodeLayout& b) {
  return std::make_tuple(a.node->position.y(), a.node->position.x(), a.node->id) <
         std::make_tuple(b.node->position.y(), b.node->position.x(), b.node->id);
}

// Stacks the cards in the given order with gaps of pt20, dropping their former places, then moves
// the whole column so that its middle meets the target. Two cards 20 high span 0 to 47.06 with
// their middle at 23.53; a target of 10 moves both up by 13.53.
std::vector<ReviewMindMapNodeLayout> layoutVerticalColumn(std::vector<ReviewMindMapNodeLayout> column, double x,
                                                           std::optional<double> targetCenterY = std::nullopt) {
  double top = 0;
  for (auto& layout : column) {
    layout = layout.withRect(QRectF(x, top, layout.outerRect.width(), layout.outerRect.height()));
    top = layout.outerRect.bottom() + pt20;
  }
  if (targetCenterY && !column.empty()) {
    const double dy = *targetCenterY - (column.front().outerRect.top() + column.back().outerRect.bottom()) / 2;
    for (auto& layout : column) layout = layout.shifted(0, dy);
  }
  return column;
}

// Places the parent at x = 0, the siblings pt50 to its right and the focused node's children pt50
// beyond the focused card. The result is empty when the focus is in neither list, and the caller
// then changes nothing.
std::vector<ReviewMindMapNodeLayout> buildTreeColumnLayout(const ReviewMindMapNodeLayout* parent,
                                                            std::vector<ReviewMindMapNodeLayout> siblings,
                                                            std::vector<ReviewMindMapNodeLayout> children,
                                                            const QString& focusedId) {
  std::sort(siblings.begin(), siblings.end(), precedesInTreeOrder);
  std::sort(children.begin(), children.end(), precedesInTreeOrder);
  auto isFocus = [&](const ReviewMindMapNodeLayout& layout) { return layout.node->id == focusedId; };
  const auto inSiblings = std::find_if(siblings.begin(), siblings.end(), isFocus);
  const auto inChildren = std::find_if(children.begin(), children.end(), isFocus);
  if (inSiblings == siblings.end() && inChildren == children.end()) return {};
  // The width has to be read now, because both vectors are moved from further down.
  const double focusWidth = inSiblings != siblings.end() ? inSiblings->outerRect.width() : inChildren->outerRect.width();
  const double siblingX = parent ? parent->outerRect.width() + pt50 : 0;
  auto placedSiblings = layoutVerticalColumn(std::move(siblings), siblingX);
  const auto focus = std::find_if(placedSiblings.begin(), placedSiblings.end(), isFocus);
  // The children and the parent are centred on the focused card's middle line, which is known once
  // the siblings are stacked. Should the focus be found among the children alone, the line is 0.
  const double centre = focus != placedSiblings.end() ? focus->outerRect.center().y() : 0;
  auto placedChildren = layoutVerticalColumn(std::move(children), siblingX + focusWidth + pt50, centre);
  std::vector<ReviewMindMapNodeLayout> placed = std::move(placedSiblings);
  placed.insert(placed.end(), placedChildren.begin(), placedChildren.end());
  if (parent) {
    const QSizeF size = parent->outerRect.size();
    placed.push_back(parent->withRect(QRectF(0, centre - size.height() / 2, size.width(), size.height())));
  }
  return placed;
}

void resolvePreviewLayouts(std::vector<ReviewMindMapNodeLayout>& layouts, const QString& focusedId) {
  const auto focus = std::find_if(layouts.begin(), layouts.end(),
                                  [&](const ReviewMindMapNodeLayout& layout) { return layout.node->id == focusedId; });
  // A single node, or a preview whose focus is not among its nodes, keeps its stored positions.
  if (layouts.size() <= 1 || focus == layouts.end()) return;
  const std::optional<QString> parentId = focus->node->parentId;
  const ReviewMindMapNodeLayout* parent = nullptr;
  std::vector<ReviewMindMapNodeLayout> siblings;
  std::vector<ReviewMindMapNodeLayout> children;
  for (const auto& layout : layouts) {
    if (parentId && layout.node->id == *parentId) parent = &layout;
    // Nodes with the same parent form the sibling column, the focused node among them. A focused
    // node without a parent stands there alone, so other roots are not drawn in.
    if (parentId ? layout.node->parentId == parentId : layout.node->id == focusedId) siblings.push_back(layout);
    if (layout.node->parentId == focusedId) children.push_back(layout);
  }
  const auto parentCopy = parent ? std::optional(*parent) : std::nullopt;
  // The placed copies are written back by id. Nodes that are not the parent, a sibling or a child
  // of the focus keep their stored positions.
  for (auto& placed : buildTreeColumnLayout(parentCopy ? &*parentCopy : nullptr, std::move(siblings),
                                            std::move(children), focusedId))
    for (auto& layout : layouts)
      if (layout.node->id == placed.node->id) layout = placed;
}

// Rebuilds the nodes as temporary MindNode trees, because the frame layout works on those, and
// copies the resulting rectangles back. Without a frame there is nothing to do, and the columns
// stay as they are.
void applyFrameBranchLayouts(std::vector<ReviewMindMapNodeLayout>& layouts) {
  const bool anyFrame = std::any_of(layouts.begin(), layouts.end(), [](const auto& layout) {
    return layout.node->branchStyle == BranchStyle::frame;
  });
  if (!anyFrame) return;
  // nodes[i] stands for layouts[i]. The lookups by distance and the final copy rely on this, so
  // neither vector may be reordered or filtered in between.
  std::vector<std::shared_ptr<MindNode>> nodes;
  QHash<QString, std::shared_ptr<MindNode>> byId;
  for (const auto& layout : layouts) {
    auto node = std::make_shared<MindNode>();
    node->record.id = layout.node->id;
    node->record.branchStyle = layout.node->branchStyle;
    node->record.nodeType = layout.node->nodeType;
    // Sizes come from the measured layouts, so the frame layout works with the heights that will
    // be painted.
    node->record.width = layout.outerRect.width();
    node->record.titleTextFontSize = layout.node->titleTextFontSize;
    node->record.contentTextFontSize = layout.node->contentTextFontSize;
    node->height = layout.outerRect.height();
    nodes.push_back(node);
    byId.insert(node->id(), node);
  }
  std::vector<std::shared_ptr<MindNode>> roots;
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    const auto& parentId = layouts[i].node->parentId;
    const auto parent = parentId ? byId.value(*parentId) : nullptr;
    // A node whose parent is not in the preview, or that names itself as parent, becomes a root.
    if (parent && parent != nodes[i]) {
      nodes[i]->parent = parent;
      parent->children.push_back(nodes[i]);
    } else {
      roots.push_back(nodes[i]);
    }
  }
  for (const auto& root : roots) {
    const auto& layout = layouts[static_cast<std::size_t>(std::find(nodes.begin(), nodes.end(), root) - nodes.begin())];
    // Starts the tree at the place its root already has, so the columns decide where a tree with
    // frames begins.
    NotePosition::create(*root, layout.outerRect.left(), 1, layout.outerRect.center().y());
    const auto subtree = root->toList(root);
    const bool hasFrame = std::any_of(subtree.begin(), subtree.end(), [](const auto& node) {
      return node->record.branchStyle == BranchStyle::frame;
    });
    if (hasFrame) {
      FrameLayout::layout(*root);
    } else {
      // Trees without frames keep the places the columns gave them.
      for (const auto& node : subtree) {
        const auto& own = layouts[static_cast<std::size_t>(std::find(nodes.begin(), nodes.end(), node) - nodes.begin())];
        node->position = QPointF(own.outerRect.left(), own.outerRect.center().y());
      }
    }
  }
  // This is the one step that can make a card and its outer rectangle differ, and isFrame()
  // depends on that difference.
  for (std::size_t i = 0; i < layouts.size(); ++i) layouts[i] = layouts[i].withGeometry(nodes[i]->cardRect(), nodes[i]->rect());
}

// A child centred at or to the right of its parent gets the usual curve. One to the left gets
// straight segments: out of the parent's left edge by pt25, up or down to the child's level, then
// to the child's right edge. With the parent's left at 100 the bend is at 91.18.
QPainterPath buildConnectionPath(const QRectF& parent, const QRectF& child) {
  if (child.center().x() >= parent.center().x()) return MindMapRenderHelper::createConnectionPath(child, parent);
  QPainterPath path(QPointF(parent.left(), parent.center().y()));
  path.lineTo(parent.left() - pt25, parent.center().y());
  path.lineTo(parent.left() - pt25, child.center().y());
  path.lineTo(child.right(), child.center().y());
  return path;
}

void paintFrameBackground(QPainter& canvas, const ReviewMindMapNodeLayout& layout) {
  const QColor color = QColor::fromRgba(layout.node->color);
  const QRectF frame = layout.outerRect;
  QColor fill = color;
  // 60 of 255 makes a pale tint in the node's colour, while the border keeps the full colour.
  fill.setAlpha(60);
  canvas.setPen(QPen(color, pt2));
  canvas.setBrush(fill);
  canvas.drawRoundedRect(frame, pt8, pt8);
  const double separator = frame.top() + layout.cardRect.bottom() - frame.top() + pt16;
  canvas.setPen(QPen(color, 2));
  // Dashes are 8 long with gaps of 6, and the last is cut short at the right margin. The pen is
  // not cosmetic, so the separator scales with the zoom.
  for (double x = pt24; x < frame.width() - pt24; x += 14)
    canvas.drawLine(QPointF(frame.left() + x, separator),
                    QPointF(frame.left() + std::min(x + 8, frame.width() - pt24), separator));
}

// The glows are measured in screen pixels, whatever the zoom.
void paintFocusMark(QPainter& canvas, const QRectF& card) {
  const QRectF shown = canvas.transform().mapRect(card);
  // The drawing happens with the transform reset, so the corner radius has to be scaled by hand.
  // m11 is the zoom as long as the transform holds just scaling and translation.
  const double radius = pt8 * canvas.transform().m11();
  canvas.save();
  canvas.resetTransform();
  canvas.setBrush(Qt::NoBrush);
  for (const auto& [spread, blur, alpha] : {std::tuple{4.0, 22.0, 0x66}, std::tuple{10.0, 44.0, 0x33}}) {
    constexpr int steps = 8;
    for (int step = 0; step < steps; ++step) {
      // Eight outlines stand in for a blur. For the first glow they grow from 4 to 13.6 pixels
      // beyond the card while alpha falls from 34 to 4. The pen, 1.875, is wider than the step of
      // 1.375, so neighbouring outlines overlap and leave no gaps.
      const double grow = spread + blur / 2 * step / steps;
      QColor glow = QColor::fromRgba(focusColor);
      glow.setAlpha(alpha * (steps - step) / (steps * 3));
      canvas.setPen(QPen(glow, blur / 2 / steps + 0.5));
      canvas.drawRoundedRect(shown.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
    }
  }
  canvas.restore();
}

void paintFocusRing(QPainter& canvas, const QRectF& card) {
  canvas.save();
  canvas.setBrush(Qt::NoBrush);
  QPen ring(QColor::fromRgba(focusColor), 4);
  // A cosmetic pen keeps its width in pixels at any zoom. The thinner white line below runs along
  // the same path and must come second, which leaves blue showing on both sides of it.
  ring.setCosmetic(true);
  canvas.setPen(ring);
  canvas.drawRoundedRect(card, pt8, pt8);
  QPen inner(QColor(255, 255, 255, 200), 1.5);
  inner.setCosmetic(true);
  canvas.setPen(inner);
  canvas.drawRoundedRect(card, pt8, pt8);
  canvas.restore();
}

}  // namespace

// The branch style alone is not enough: the frame layout must also have given the node an outer
// rectangle different from its card.
bool ReviewMindMapNodeLayout::isFrame() const {
  return node->branchStyle == BranchStyle::frame && outerRect != cardRect;
}

ReviewMindMapNodeLayout ReviewMindMapNodeLayout::withRect(const QRectF& rect) const { return withGeometry(rect, rect); }

ReviewMindMapNodeLayout ReviewMindMapNodeLayout::shifted(double dx, double dy) const {
  return withGeometry(cardRect.translated(dx, dy), outerRect.translated(dx, dy));
}

// Returns a copy with new rectangles and leaves this layout as it is. The text is not measured
// again, so a rectangle of another width does not rewrap it.
ReviewMindMapNodeLayout ReviewMindMapNodeLayout::withGeometry(const QRectF& card, const QRectF& outer) const {
  ReviewMindMapNodeLayout copy = *this;
  copy.cardRect = card;
  copy.outerRect = outer;
  return copy;
}

// The pointer leads into nodes and holds until the layout is replaced. An unknown id gives null.
const ReviewMindMapNodeLayout* ReviewMindMapCanvasLayout::find(const QString& id) const {
  const auto found = indexById.constFind(id);
  return found == indexById.constEnd() ? nullptr : &nodes[*found];
}

ReviewMindMapPreviewView::ReviewMindMapPreviewView(std::shared_ptr<const ReviewMindMapPreview> preview,
                                                   std::optional<QString> studySetDir, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("review_mind_map_preview"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _message = new QLabel(QStringLiteral("当前卡片未关联脑图节点"), this);
  _message->setObjectName(QStringLiteral("review_mind_map_message"));
  _message->setAlignment(Qt::AlignCenter);
  _message->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; color: #6B7280; }"));
  _surface = new PanZoomSurface(minScale, maxScale,
                                [this](QPainter& canvas, QSize, const QTransform& matrix) { _paint(canvas, matrix); }, this);
  _surface->setObjectName(QStringLiteral("review_mind_map_surface"));
  // The surface can get its size at another moment than the view, so its own resize asks for a fit
  // as well; the signature filters out repeats.
  _surface->onResized = [this](QSize) { _scheduleFitIfNeeded(); };
  layout->addWidget(_message);
  layout->addWidget(_surface);
  // This has to come last, because laying out a preview uses both the message and the surface.
  setPreview(std::move(preview), std::move(studySetDir));
}

// Tells picture loads still under way that the view is gone; they test the flag before touching
// it.
ReviewMindMapPreviewView::~ReviewMindMapPreviewView() { *_alive = false; }

void ReviewMindMapPreviewView::setPreview(std::shared_ptr<const ReviewMindMapPreview> preview,
                                          std::optional<QString> studySetDir) {
  _preview = std::move(preview);
  _studySetDir = std::move(studySetDir);
  _relayout();
}

const QTransform& ReviewMindMapPreviewView::matrix() const { return _surface->matrix(); }

void ReviewMindMapPreviewView::_relayout() {
  const bool empty = !_preview || _preview->nodes.empty();
  _message->setVisible(empty);
  _surface->setVisible(!empty);
  _layout = empty ? ReviewMindMapCanvasLayout{} : _buildCanvasLayout(*_preview);
  // The layout has to be in place by now, since the scheduled fit reads its content rectangle.
  _scheduleFitIfNeeded();
  _surface->update();
}

void ReviewMindMapPreviewView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _scheduleFitIfNeeded();
}

ReviewMindMapCanvasLayout ReviewMindMapPreviewView::_buildCanvasLayout(const ReviewMindMapPreview& preview) {
  std::vector<ReviewMindMapNodeLayout> layouts;
  for (const ReviewMindMapNodePreview& node : preview.nodes) layouts.push_back(buildNodeLayout(node));
  // The columns go first, because the frame step takes its roots' places, and those of trees
  // without frames, from them.
  resolvePreviewLayouts(layouts, preview.focusedNodeId);
  applyFrameBranchLayouts(layouts);
  ReviewMindMapCanvasLayout canvas;
  if (layouts.empty()) return canvas;
  QRectF box = layouts.front().outerRect;
  for (const auto& layout : layouts) box = box.united(layout.outerRect);
  // Brings the upper left corner of all outer rectangles to (80, 80): a box starting at x = -30
  // moves by 110.
  for (auto& layout : layouts) layout = layout.shifted(canvasMargin - box.left(), canvasMargin - box.top());
  canvas.canvasSize = QSizeF(box.width() + 2 * canvasMargin, box.height() + 2 * canvasMargin);
  canvas.contentRect = QRectF(canvasMargin, canvasMargin, box.width(), box.height());
  canvas.nodes = std::move(layouts);
  // Built once the nodes are in their final vector and order. If an id occurs twice, the later
  // node is the one found.
  for (std::size_t i = 0; i < canvas.nodes.size(); ++i) canvas.indexById.insert(canvas.nodes[i].node->id, i);
  return canvas;
}

// Sums up what should cause a new fit: ids, parents, positions, widths, focus and the offered
// size. Titles and blocks are left out, so a change in them alone keeps the user's pan and zoom.
QString ReviewMindMapPreviewView::_buildFitSignature(const ReviewMindMapPreview& preview, QSizeF offered) {
  QStringList nodes;
  for (const ReviewMindMapNodePreview& node : preview.nodes)
    nodes << QStringList{node.id,
                         node.parentId.value_or(QString()),
                         QString::number(node.position.x()),
                         QString::number(node.position.y()),
                         QString::number(node.width),
                         node.isFocused ? QStringLiteral("true") : QStringLiteral("false")}
                 .join(':');
  return nodes.join('|') + QStringLiteral("::") + QString::number(offered.width()) + 'x' +
         QString::number(offered.height());
}

// Takes the smaller of the two scales so that both directions fit, limits it, and centres the
// content. Content of 400 × 200 at (80, 80) in a view of 848 × 448 gives a scale of 2, if the
// limits allow it, and a shift of -136, so the left edge lands at 24.
QTransform ReviewMindMapPreviewView::fitMatrix(const QRectF& content, QSizeF view) {
  const double s = std::clamp(std::min((view.width() - fitSpare) / content.width(), (view.height() - fitSpare) / content.height()),
                              minFitScale, maxFitScale);
  return QTransform(s, 0, 0, s, (view.width() - content.width() * s) / 2 - content.left() * s,
                    (view.height() - content.height() * s) / 2 - content.top() * s);
}

void ReviewMindMapPreviewView::_scheduleFitIfNeeded() {
  const QSizeF offered = _surface->size();
  if (!_preview || _preview->nodes.empty() || !(offered.width() > 0) || !(offered.height() > 0)) return;
  const QString signature = _buildFitSignature(*_preview, offered);
  // An unchanged signature ends here; otherwise a repeated resize or preview would throw away the
  // user's own pan and zoom.
  if (signature == _lastFitSignature) return;
  _lastFitSignature = signature;
  // The fit waits for the next turn of the event loop, after the resize or layout in progress.
  // With this as context, the timer does nothing once the view is destroyed.
  QTimer::singleShot(0, this, [this, offered] { _surface->setMatrix(fitMatrix(_layout.contentRect, offered)); });
}

void ReviewMindMapPreviewView::_paint(QPainter& canvas, const QTransform& matrix) const {
  canvas.setTransform(matrix);
  // Frames are painted first, then connections, then cards, so that cards cover the line ends and
  // frames lie behind everything.
  for (const auto& layout : _layout.nodes)
    if (layout.isFrame()) paintFrameBackground(canvas, layout);
  QPen line(QColor::fromRgba(lineColor), 1);
  line.setCosmetic(true);
  canvas.setPen(line);
  canvas.setBrush(Qt::NoBrush);
  for (const auto& layout : _layout.nodes) {
    // A node whose parent is not in the layout gets no line, nor does a child of a frame-style
    // parent. Lines join the cards, not the outer rectangles.
    const auto* parent = layout.node->parentId ? _layout.find(*layout.node->parentId) : nullptr;
    if (parent && parent->node->branchStyle != BranchStyle::frame)
      canvas.drawPath(buildConnectionPath(parent->cardRect, layout.cardRect));
  }
  for (const auto& layout : _layout.nodes) _paintNode(canvas, layout);
}

void ReviewMindMapPreviewView::_paintNode(QPainter& canvas, const ReviewMindMapNodeLayout& layout) const {
  const QRectF card = layout.cardRect;
  const QColor color = QColor::fromRgba(layout.node->color);
  // The glow goes under the card, whose white fill then hides the part inside the outline; the
  // ring is drawn at the end, on top of the border.
  if (layout.node->isFocused) paintFocusMark(canvas, card);
  QPainterPath outline;
  outline.addRoundedRect(card, pt8, pt8);
  canvas.fillPath(outline, Qt::white);
  canvas.save();
  canvas.setClipPath(outline);
  // A node without blocks is filled with its colour down to the bottom, or the spare pt4 would
  // show as a white strip.
  const double titleHeight = layout.blocks.empty() ? card.height() : layout.titleHeight;
  const QRectF titleArea(card.left(), card.top(), card.width(), titleHeight);
  canvas.fillRect(titleArea, color);
  if (layout.title) layout.title->paint(canvas, titleArea.topLeft() + QPointF(pt6, pt6));
  // Blocks follow one another by the heights measured in buildBlockLayout(), so what is painted
  // there must fit them.
  double top = card.top() + layout.titleHeight;
  for (const auto& block : layout.blocks) {
    _paintBlock(canvas, block, QRectF(card.left(), top, card.width(), block.height));
    top += block.height;
  }
  // The clip has to be lifted before the border is drawn, or the outer half of its stroke would be
  // cut off.
  canvas.restore();
  canvas.setPen(QPen(color, pt2));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawPath(outline);
  if (layout.node->isFocused) paintFocusRing(canvas, card);
}

void ReviewMindMapPreviewView::_paintBlock(QPainter& canvas, const ReviewMindMapBlockLayout& block,
                                           const QRectF& box) const {
  const QRectF inner = box.adjusted(pt6, pt6, -pt6, -pt6);
  switch (block.block->type) {
    case ReviewResolvedBlockType::text:
      if (block.text) block.text->paint(canvas, inner.topLeft());
      return;
    case ReviewResolvedBlockType::canvas:
      _paintCanvasBlock(canvas, *block.block, inner);
      return;
    case ReviewResolvedBlockType::image:
      break;
  }
  const auto path = ReviewPicturePath::resolve(_studySetDir, block.block->extractPicture.value_or(QString()));
  const bool hasRatio = block.block->imageAspectRatio.value_or(0) > 0;
  // A null pointer here means the picture is still loading, provided path and ratio exist; an
  // image that is itself null means loading failed.
  const QImage* image = path && hasRatio ? _image(*path) : nullptr;
  if (image && !image->isNull()) {
    canvas.save();
    QPainterPath rounded;
    rounded.addRoundedRect(inner, pt6, pt6);
    canvas.setClipPath(rounded, Qt::IntersectClip);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    canvas.drawImage(inner, *image);
    canvas.restore();
    return;
  }
  // Nothing is drawn while loading, so the missing-picture text does not flash up before the
  // picture arrives.
  if (path && hasRatio && !image) return;
  QFont font = canvas.font();
  // Six tenths of the box height, held between 0.5 and 4 points: a height of 5 gives 3, and 20
  // gives 4 instead of 12.
  font.setPointSizeF(std::max(std::min(inner.height() * 0.6, 4.0), 0.5));
  canvas.save();
  canvas.setFont(font);
  canvas.setPen(QColor(0xFF9CA3AF));
  canvas.drawText(inner, Qt::AlignCenter, QStringLiteral("图片丢失！"));
  canvas.restore();
}

// The card canvas's stored area scaled down into the box, as the canvas
// boxes of cards are; what lies outside that area is cut off.
void ReviewMindMapPreviewView::_paintCanvasBlock(QPainter& canvas, const ReviewResolvedContentBlock& block,
                                                 const QRectF& box) const {
  if (!block.canvasContent || !(box.width() > 0) || !(box.height() > 0)) {
    canvas.fillRect(box, QColor(0xFFF8FAFC));
    return;
  }
  const QSizeF stored = resolveCanvasSize(block.canvasSize);
  // One scale for both directions keeps the proportions: a 127 × 105.83 canvas in a box 63.5 wide
  // and 52.9 high is drawn at 0.5.
  const double scale = std::min(box.width() / stored.width(), box.height() / stored.height());
  canvas.save();
  canvas.setClipRect(box, Qt::IntersectClip);
  canvas.translate(box.topLeft());
  // The scene offset is taken off before scaling, so canvas point (0, 0) lands on the box's upper
  // left corner, where the painter has just been moved.
  const QTransform sceneToBox =
      QTransform::fromTranslate(-ReviewInfiniteCanvasPainter::sceneOffset, -ReviewInfiniteCanvasPainter::sceneOffset) *
      QTransform::fromScale(scale, scale);
  // The callback may run after this paint and even after the surface is gone, so it holds a
  // QPointer that turns null in that case.
  ReviewInfiniteCanvasPainter({.onImageLoaded =
                                   [surface = QPointer<QWidget>(_surface)] {
                                     if (surface) surface->update();
                                   },
                               .preview = block.canvasContent,
                               .studySetDirectory = _studySetDir})
      .paint(canvas, QSizeF(box.size()).toSize().grownBy({0, 0, 1, 1}), sceneToBox);
  canvas.restore();
}

// An entry has three states: empty while loading, a null image after a failure, and a usable
// picture. A path not yet listed is looked up in the shared cache first. The result points into
// _images and is meant for immediate use.
const QImage* ReviewMindMapPreviewView::_image(const QString& path) const {
  const auto found = _images.find(path);
  if (found != _images.end()) return found->second ? &*found->second : nullptr;
  if (auto cached = PdfExImageCache::instance().getImage(path, false)) return &*_images.emplace(path, *cached).first->second;
  // The empty entry marks the load as started; without it, each repaint before the picture arrives
  // would start another.
  _images.emplace(path, std::nullopt);
  // What the coroutine needs is passed as parameters, which its frame keeps. Captures would live
  // in the lambda object, which is gone when this method returns, while the load may still be
  // suspended.
  auto load = [](std::weak_ptr<bool> alive, const ReviewMindMapPreviewView* view, QString path) -> QCoro::Task<void> {
    const auto image = co_await PdfExImageCache::instance().loadImageAsync(path);
    const auto living = alive.lock();
    // The view may have been destroyed during the wait, so its raw pointer is not used before this
    // test.
    if (!living || !*living) co_return;
    // A failure is stored as a null image, so the next paint shows the missing-picture text and
    // does not load again.
    view->_images[path] = image ? *image : QImage();
    view->_surface->update();
  };
  tk::detach(load(_alive, this, path), QStringLiteral("a mind-map preview picture"));
  return nullptr;
}
