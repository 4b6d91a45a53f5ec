/*
 * Draws the page between its two lines and turns mouse drags into new expansions. The layout is
 * not stored: scale, box, lines and hit areas are computed from the widget size and the current
 * values on each call, so painting and hit testing agree. A press opens a drag session, moves
 * update and report the value, and the release closes it. Line positions count from the box, so
 * its left edge must be added before drawing.
 */
#include "pages/study/page_expansion_dialog_preview.h"

#include "pages/study/page_expansion_dialog_geometry.h"

#include <QMouseEvent>
#include <QPainter>

namespace geometry = page_expansion_geometry;

namespace {

// The labels are 22 high, which leaves 4 pixels between a label and the top of the box.
constexpr double labelRise = 26;

}  // namespace

PageExpansionDialogPreview::PageExpansionDialogPreview(QWidget* parent, PageExpansionPreviewPage page, int left,
                                                       int right, Changed changed)
    : QWidget(parent), _page(std::move(page)), _left(left), _right(right), _changed(std::move(changed)) {
  setObjectName(QStringLiteral("page_expansion_preview"));
  // Move events then arrive only while a button is held, which is all a drag needs.
  setMouseTracking(false);
}

// Does not call _changed, so values set by the dialog are not reported back to it. They are taken
// as given; the dialog clamps them first.
void PageExpansionDialogPreview::setExpansions(int left, int right) {
  _left = left;
  _right = right;
  update();
}

double PageExpansionDialogPreview::scale() const {
  return geometry::expansionPreviewScale(QSizeF(size()), _page.size, false);
}

QRectF PageExpansionDialogPreview::boxRect() const {
  const double width = std::max(this->width() - geometry::sideRoom, 0.0);
  const double height = _page.size.height() * scale();
  // Centred above the value bar, but never higher than 36 so that the labels fit. With height 600
  // and a box of 400 the top is (600 - 48 - 400) / 2 = 76.
  const double top = std::max(labelRise + 10, (this->height() - geometry::valueBarHeight - height) / 2);
  return {geometry::sideRoom / 2, top, width, height};
}

double PageExpansionDialogPreview::_pageLeft() const {
  return (boxRect().width() - _page.size.width() * scale()) / 2;
}

double PageExpansionDialogPreview::lineX(bool left) const {
  const double s = scale();
  // Larger expansions push a line outward: with the page's left edge at 200 and scale 0.5, a left
  // expansion of 40 puts the line at 180.
  return left ? _pageLeft() - _left * s : _pageLeft() + (_page.size.width() + _right) * s;
}

QRectF PageExpansionDialogPreview::handleRect(bool left) const {
  const QRectF box = boxRect();
  // A large expansion can put the line outside the box; its hit area still stays inside, so the
  // line can be dragged back.
  const double hitLeft = geometry::calculateDragHandleHitLeft(box.width(), lineX(left));
  return {box.left() + hitLeft, box.top(), std::min(geometry::handleWidth, box.width()), box.height()};
}

QString PageExpansionDialogPreview::valueText() const {
  return QStringLiteral("第 %1 页  左扩展 %2  右扩展 %3").arg(_page.pageNumber).arg(_left).arg(_right);
}

void PageExpansionDialogPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = boxRect();
  const double s = scale();
  painter.drawImage(QRectF(box.left() + _pageLeft(), box.top(), _page.size.width() * s, _page.size.height() * s),
                    _page.image);
  const double xL = box.left() + lineX(true), xR = box.left() + lineX(false);
  painter.setPen(QPen(QColor::fromRgba(lineColor), 2));
  painter.drawLine(QPointF(xL, box.top()), QPointF(xL, box.bottom()));
  painter.drawLine(QPointF(xR, box.top()), QPointF(xR, box.bottom()));
  painter.drawLine(QPointF(xL, box.top()), QPointF(xR, box.top()));
  painter.drawLine(QPointF(xL, box.bottom()), QPointF(xR, box.bottom()));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(pointColor));
  for (const double x : {xL, xR}) {
    for (const double y : {box.top(), box.center().y(), box.bottom()}) painter.drawEllipse(QPointF(x, y), 5, 5);
  }
  _paintLabel(painter, true);
  _paintLabel(painter, false);
  // The labels leave their bold font and white pen in the painter, so the bar's text is bold too
  // and its outline is white.
  QFont font = painter.font();
  font.setPixelSize(14);
  painter.setFont(font);
  const QString text = valueText();
  const double textWidth = painter.fontMetrics().horizontalAdvance(text) + 32;
  const QRectF bar((width() - textWidth) / 2, height() - geometry::valueBarHeight + 6, textWidth, 34);
  painter.setBrush(QColor(0xF2, 0xF3, 0xF5));
  painter.drawRoundedRect(bar, 17, 17);
  painter.setPen(QColor(0x30, 0x31, 0x33));
  painter.drawText(bar, Qt::AlignCenter, text);
}

void PageExpansionDialogPreview::_paintLabel(QPainter& painter, bool left) {
  QFont font = painter.font();
  font.setPixelSize(13);
  font.setBold(true);
  painter.setFont(font);
  const QString text = (left ? QStringLiteral("左 ") : QStringLiteral("右 ")) + QString::number(left ? _left : _right);
  const QRectF handle = handleRect(left);
  const double width = painter.fontMetrics().horizontalAdvance(text) + 16;
  // Centred on the hit area, not on the line, so the label stops at the box edge together with it.
  const QRectF label(handle.center().x() - width / 2, handle.top() - labelRise, width, 22);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 190));
  painter.drawRoundedRect(label, 6, 6);
  painter.setPen(Qt::white);
  painter.drawText(label, Qt::AlignCenter, text);
}

void PageExpansionDialogPreview::mousePressEvent(QMouseEvent* event) {
  // A press during a drag is ignored, so the running session keeps its start.
  if (_drag || event->button() != Qt::LeftButton) return;
  const QPointF at = event->position();
  const bool onLeft = handleRect(true).contains(at), onRight = handleRect(false).contains(at);
  if (!onLeft && !onRight) return;
  const QRectF box = boxRect();
  // Where both hit areas overlap, the nearer line moves.
  const bool left = onLeft && (!onRight || std::abs(at.x() - box.left() - lineX(true)) <=
                                               std::abs(at.x() - box.left() - lineX(false)));
  _drag = DragSession{.left = left, .startValue = left ? _left : _right, .scale = scale(), .startX = at.x()};
}

void PageExpansionDialogPreview::mouseMoveEvent(QMouseEvent* event) {
  if (!_drag) return;
  // Computed from the start of the drag and not from the last move, so rounding to whole points
  // does not add up. The left value grows when the pointer goes left, hence the negated flag.
  const int value = geometry::draggedExpansion(_drag->startValue, event->position().x() - _drag->startX,
                                               _drag->scale, !_drag->left);
  (_drag->left ? _left : _right) = value;
  // Called without a check, so the constructor must be given a callable function.
  _changed(_left, _right);
  update();
}

void PageExpansionDialogPreview::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) _drag.reset();
}
