/*
 * Paints a title strip button from its current state: the setters and the hover handlers change a
 * field and ask for a repaint, and paintEvent derives the colours anew. An idle button takes the
 * strip's own background and so blends into it. A hovered or pressed one takes its colours from
 * the palette, except for close, which turns red with a white glyph.
 */
#include "runner/title_bar_button.h"

#include "runner/touch_title_bar.h"

#include <QPainter>

namespace {

const QColor kCloseHovered(196, 43, 28);
const QColor kClosePressed(180, 0, 0);
const QColor kDarkGlyph(242, 242, 242);

}  // namespace

TitleBarButton::TitleBarButton(Glyph glyph, QWidget* parent) : QAbstractButton(parent), _glyph(glyph) {
  // The title strip moves the focus between its buttons itself; the
  // application's own Tab chain never enters the strip.
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(sizeHint());
}

void TitleBarButton::setGlyph(Glyph glyph) {
  // An unchanged glyph costs no repaint, so the strip may set it at each refresh.
  if (_glyph == glyph) return;
  _glyph = glyph;
  update();
}

void TitleBarButton::setDark(bool dark) {
  if (_dark == dark) return;
  _dark = dark;
  update();
}

QSize TitleBarButton::sizeHint() const { return {width, TouchTitleBar::height}; }

void TitleBarButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void TitleBarButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

QColor TitleBarButton::fillColour() const {
  // Must be the colour the strip paints itself with, or the idle button would show as a patch.
  if (!highlighted()) return TouchTitleBar::backgroundColour(palette(), _dark);
  if (_glyph == Glyph::close) return isDown() ? kClosePressed : kCloseHovered;
  return palette().color(isDown() ? QPalette::Dark : QPalette::Button);
}

QColor TitleBarButton::glyphColour() const {
  if (!highlighted()) return _dark ? kDarkGlyph : palette().color(QPalette::WindowText);
  return _glyph == Glyph::close ? QColor(Qt::white) : palette().color(QPalette::ButtonText);
}

void TitleBarButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor fill = fillColour();
  painter.fillRect(rect(), fill);
  // Lines through the middles of pixels stay crisp.
  const QPointF centre = QPointF(rect().center()) + QPointF(0.5, 0.5);
  // For a button of 48 x 41 the centre is (23.5, 20.5), and the square runs from (17.5, 14.5) to
  // (29.5, 26.5).
  const QRectF square(centre - QPointF(glyphHalfWidth, glyphHalfWidth), centre + QPointF(glyphHalfWidth, glyphHalfWidth));
  painter.setPen(QPen(glyphColour(), 1));
  drawGlyph(painter, square);
  if (hasFocus()) {
    painter.setPen(QPen(glyphColour(), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // The extra - 1 is there because a drawn rectangle's right and bottom lines fall one pixel
    // past its size; this leaves 4 free pixels on each side.
    painter.drawRect(rect().adjusted(focusInset, focusInset, -focusInset - 1, -focusInset - 1));
  }
}

void TitleBarButton::drawGlyph(QPainter& painter, const QRectF& square) const {
  switch (_glyph) {
    case Glyph::minimise:
      painter.drawLine(square.left(), square.center().y(), square.right(), square.center().y());
      return;
    case Glyph::maximise:
      painter.drawRect(square);
      return;
    case Glyph::restore: {
      // The back window peeks out above and to the right of the front one,
      // whose inside hides the rest of it.
      const QRectF back = square.adjusted(restoreOffset, 0, 0, -restoreOffset);
      // From the square of 12, both windows come out 9 wide and 9 high, shifted by 3 against each
      // other. The order matters: the fill must cover the back outline before the front one is
      // drawn.
      const QRectF front = square.adjusted(0, restoreOffset, -restoreOffset, 0);
      painter.drawRect(back);
      painter.fillRect(front, fillColour());
      painter.drawRect(front);
      return;
    }
    case Glyph::close:
      painter.drawLine(square.topLeft(), square.bottomRight());
      painter.drawLine(square.topRight(), square.bottomLeft());
      return;
  }
}
