/*
 * Draws a page between two adjustable white margins and turns vertical drags on their outer edges
 * into new margin values. The geometry methods derive everything from the widget size, the page
 * size and both margins, and painting and hit testing share them. A press on a handle stores a
 * DragSession, moves compute the margin from it and report both values, and release drops it so
 * that the view is fitted again.
 */
#include "pages/study/vertical_margin_dialog_canvas.h"

#include "pages/study/page_expansion_dialog_geometry.h"

#include <QMouseEvent>
#include <QPainter>

namespace geometry = page_expansion_geometry;

VerticalMarginDialogCanvas::VerticalMarginDialogCanvas(QWidget* parent, PageExpansionPreviewPage page, int top,
                                                       int bottom, Changed changed)
    : QWidget(parent), _page(std::move(page)), _top(top), _bottom(bottom), _changed(std::move(changed)) {
  setObjectName(QStringLiteral("vertical_margin_canvas"));
}

// Fixed during a drag: the fitted scale depends on the margins, so refitting on each move would
// change the ratio between pointer distance and margin under the user's hand.
double VerticalMarginDialogCanvas::scale() const {
  return _drag ? _drag->scale : geometry::verticalPreviewScale(QSizeF(size()), _page.size, _top, _bottom);
}

// Centres the stack of top margin, page and bottom margin, then steps down past the top margin.
// With height 600, margins of 100, a page height of 800 and scale 0.5, the stack is 500 high,
// starts at 50, and the page starts at 100.
double VerticalMarginDialogCanvas::pageTop() const {
  if (_drag) return _drag->pageTop;
  const double s = scale();
  return (height() - (_top + _page.size.height() + _bottom) * s) / 2 + _top * s;
}

double VerticalMarginDialogCanvas::pageLeft() const { return (width() - _page.size.width() * scale()) / 2; }

// Outer edge of a margin in widget coordinates. For a page top of 100, page height 800, margins of
// 100 and scale 0.5, the edges lie at 50 and 550.
double VerticalMarginDialogCanvas::_edgeY(bool top) const {
  const double s = scale();
  return top ? pageTop() - _top * s : pageTop() + (_page.size.height() + _bottom) * s;
}

QRectF VerticalMarginDialogCanvas::handleRect(bool top) const {
  // The band is never taller than the widget itself.
  const double band = std::min(double(height()), geometry::handleBandHeight);
  return {pageLeft(), geometry::handleBandTop(height(), _edgeY(top)), _page.size.width() * scale(), band};
}

void VerticalMarginDialogCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const double s = scale(), x0 = pageLeft(), y0 = pageTop(), w = _page.size.width() * s, h = _page.size.height() * s;
  // White goes down first over the full stack, so the margins stay visible where the image does
  // not cover them.
  painter.fillRect(QRectF(x0, _edgeY(true), w, _edgeY(false) - _edgeY(true)), Qt::white);
  painter.drawImage(QRectF(x0, y0, w, h), _page.image);
  painter.fillRect(QRectF(x0, y0 - 1, w, 2), QColor::fromRgba(guideColor));
  painter.fillRect(QRectF(x0, y0 + h - 1, w, 2), QColor::fromRgba(guideColor));
  QFont font = painter.font();
  font.setPixelSize(13);
  font.setBold(true);
  painter.setFont(font);
  for (const bool top : {true, false}) {
    const QString text = (top ? QStringLiteral("上 ") : QStringLiteral("下 ")) + QString::number(top ? _top : _bottom);
    const double labelWidth = painter.fontMetrics().horizontalAdvance(text) + 18;
    // The label is 24 high and starts 12 above the edge, which centres it on the line being
    // dragged.
    const QRectF label(x0 + w / 2 - labelWidth / 2, _edgeY(top) - 12, labelWidth, 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(handleColor));
    painter.drawRoundedRect(label, 8, 8);
    painter.setPen(Qt::white);
    painter.drawText(label, Qt::AlignCenter, text);
  }
}

void VerticalMarginDialogCanvas::mousePressEvent(QMouseEvent* event) {
  if (_drag || event->button() != Qt::LeftButton) return;
  const QPointF at = event->position();
  const bool onTop = handleRect(true).contains(at), onBottom = handleRect(false).contains(at);
  if (!onTop && !onBottom) return;
  // Where both bands overlap, the nearer edge moves.
  const bool top = onTop && (!onBottom || std::abs(at.y() - _edgeY(true)) <= std::abs(at.y() - _edgeY(false)));
  // scale() and pageTop() are evaluated while _drag is still empty, so the session stores the
  // fitted values.
  _drag = DragSession{.top = top, .startValue = top ? _top : _bottom, .scale = scale(), .pageTop = pageTop(),
                      .startY = at.y()};
}

void VerticalMarginDialogCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!_drag) return;
  // Computed from the start value and the whole distance since the press, so rounding does not add
  // up over many moves. The last argument is true for the bottom handle.
  const int value =
      geometry::draggedExpansion(_drag->startValue, event->position().y() - _drag->startY, _drag->scale, !_drag->top);
  (_drag->top ? _top : _bottom) = value;
  _changed(_top, _bottom);
  update();
}

void VerticalMarginDialogCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_drag) return;
  // With the session gone, scale() and pageTop() fit the new margins at the next repaint.
  _drag.reset();
  update();
}
