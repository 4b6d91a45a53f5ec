/*
 * Paints the ruler and tells its controller about the widget it is shown in. The controller
 * supplies position, angle, length, zoom and visibility; a change of its revision schedules a
 * repaint, and paintEvent hands that state to the static paintRuler, which moves the origin to the
 * ruler's centre, turns the axes and draws body, scale and disc in that frame. In the other
 * direction, resize, move and show events report origin and size back, provided the host callback
 * agrees.
 */
#include "pages/study/document_ruler_overlay.h"

#include "controllers/ruler_controller.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The values are ARGB and go through fromRgba because the plain QRgb constructor drops the alpha.
// 0xB3 is 179 of 255, about 70 percent opaque, so the page shows through the body.
const QColor bodyColor = QColor::fromRgba(0xB3D2D2D2);
const QColor tickColor = QColor::fromRgba(0x9A707070);
const QColor labelColor = QColor::fromRgba(0xFF555555);
const QColor discColor = QColor::fromRgba(0xB3DCDCDC);
const QColor protractorColor = QColor::fromRgba(0xAA777777);
const QColor angleColor = QColor::fromRgba(0xFF333333);
constexpr double labelGap = 21;
constexpr double discRadius = 23;
constexpr double minMillimetrePixels = 4;

// The remainder of a negative multiple is zero too, so both halves of the scale match: -20 gives
// 19.5, -15 gives 12.75 and -13 gives 7.65.
double tickLength(int millimetre) {
  if (millimetre % 10 == 0) return 19.5;
  if (millimetre % 5 == 0) return 12.75;
  return 7.65;
}

QFont sizedFont(int pixelSize) {
  QFont font;
  font.setPixelSize(pixelSize);
  return font;
}

// The number, centred on x with its top gap pixels inside the edge at y; on
// the bottom edge it is turned by half a turn so it reads from that side.
void drawLabel(QPainter& canvas, double x, double edgeY, bool bottom, const QString& text) {
  canvas.save();
  canvas.translate(x, edgeY);
  // After half a turn positive y points from the bottom edge into the body, so one rectangle
  // serves both edges.
  if (bottom) canvas.rotate(180);
  canvas.drawText(QRectF(-20, labelGap, 40, 14), Qt::AlignHCenter | Qt::AlignTop, text);
  canvas.restore();
}

void paintScale(QPainter& canvas, double length, double zoom) {
  const double half = length / 2;
  const double top = -RulerController::halfBandWidth;
  const double bottom = RulerController::halfBandWidth;
  const double centimetre = zoom * DocumentRulerOverlay::centimetreAtZoomOne;
  const double millimetre = centimetre / 10;
  // At zoom 1 a millimetre is about 2.83 pixels, below the limit of 4, so the loop keeps every
  // fifth tick; at zoom 1.5 it is about 4.25 and no tick is dropped.
  const bool plainTicks = millimetre >= minMillimetrePixels;
  // Rounded up to whole centimetres so that the label loop, in steps of 10, lands on centimetres.
  // With length 600 at zoom 1, 300 / 28.35 is 10.58, which gives 110; positions past the end, such
  // as 110 at 311.8 pixels, are skipped in the loops.
  const int count = static_cast<int>(std::ceil(half / centimetre)) * 10;
  canvas.setPen(QPen(tickColor, 1));
  for (int i = -count; i <= count; ++i) {
    const double x = i * millimetre;
    if (std::abs(x) > half || (!plainTicks && i % 5 != 0)) continue;
    const double tick = tickLength(i);
    canvas.drawLine(QPointF(x, top), QPointF(x, top + tick));
    canvas.drawLine(QPointF(x, bottom), QPointF(x, bottom - tick));
  }
  canvas.setPen(labelColor);
  canvas.setFont(sizedFont(9));
  for (int i = -count; i <= count; i += 10) {
    const double x = i * millimetre;
    if (i == 0 || std::abs(x) > half) continue;
    const QString text = QString::number(std::abs(i) / 10);
    drawLabel(canvas, x, top, false, text);
    drawLabel(canvas, x, bottom, true, text);
  }
}

void paintDisc(QPainter& canvas, double angle) {
  canvas.setPen(QPen(tickColor, 1));
  canvas.setBrush(discColor);
  canvas.drawEllipse(QPointF(), discRadius, discRadius);
  canvas.setPen(QPen(protractorColor, 1));
  for (int degrees = 0; degrees < 360; degrees += 15) {
    const double radians = degrees * M_PI / 180;
    const QPointF direction(std::cos(radians), std::sin(radians));
    const double inner = degrees % 90 == 0 ? 16 : 19;
    canvas.drawLine(direction * inner, direction * 22);
  }
  // The label turns back by the ruler's own turn so that it stays level.
  canvas.save();
  canvas.rotate(angle);
  canvas.setPen(angleColor);
  canvas.setFont(sizedFont(12));
  canvas.drawText(QRectF(-discRadius, -discRadius, 2 * discRadius, 2 * discRadius), Qt::AlignCenter,
                  QString::number(std::lround(angle)) + QStringLiteral("°"));
  canvas.restore();
}

}  // namespace

DocumentRulerOverlay::DocumentRulerOverlay(std::shared_ptr<RulerController> ruler, bool useRawZoom,
                                           std::function<bool()> isHost, QWidget* parent)
    : QWidget(parent), _ruler(std::move(ruler)), _useRawZoom(useRawZoom), _isHost(std::move(isHost)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  _revision = _ruler->rulerRevision.subscribe([this](qint64) { update(); });
}

void DocumentRulerOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _reportViewport();
}

void DocumentRulerOverlay::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  _reportViewport();
}

void DocumentRulerOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _reportViewport();
}

void DocumentRulerOverlay::_reportViewport() {
  // Without a callback, or while it answers false, the controller keeps the viewport it last had.
  if (!_isHost || !_isHost()) return;
  _ruler->setViewportOrigin(mapToGlobal(QPointF()));
  _ruler->updateViewport(size());
}

double DocumentRulerOverlay::paintZoom() const {
  return _useRawZoom ? _ruler->zoom() : std::clamp(_ruler->zoom(), minZoom, maxZoom);
}

void DocumentRulerOverlay::paintEvent(QPaintEvent*) {
  if (!_ruler->isVisible()) return;
  QPainter canvas(this);
  paintRuler(canvas, *_ruler, paintZoom());
}

void DocumentRulerOverlay::paintRuler(QPainter& canvas, const RulerController& ruler, double zoom) {
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setRenderHint(QPainter::TextAntialiasing);
  canvas.translate(ruler.center());
  // Qt turns clockwise for positive values, so the minus makes a positive ruler angle turn
  // counterclockwise on screen.
  canvas.rotate(-ruler.angle());
  const double half = ruler.length() / 2;
  const QRectF body(-half, -RulerController::halfBandWidth, ruler.length(), 2 * RulerController::halfBandWidth);
  // Set after the turn, so the clip follows the slanted body and cuts labels close to its ends.
  canvas.setClipRect(body);
  canvas.fillRect(body, bodyColor);
  paintScale(canvas, ruler.length(), zoom);
  paintDisc(canvas, ruler.angle());
  canvas.restore();
}
