/*
 * Paints placeholder boxes for the strokes and objects that two shared controllers hold for one
 * face. showFace remembers the face, asks for a repaint and starts reading its marks in the
 * background. When either controller reports a change the canvas repaints, and paintEvent asks
 * both for the face's current contents, so the canvas keeps no copy of them.
 */
#include "pages/review/review_face_canvas.h"

#include <QPainter>
#include <QPointer>

#include "controllers/review_draw_controller.h"
#include "controllers/review_object_controller.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "toolkit/rx/observe.h"

namespace {

// The first caller registers the instance and later ones get the same one, so canvases share their
// controllers.
template <typename T>
std::shared_ptr<T> findOrRegister() {
  tk::Container& container = tk::Container::instance();
  if (!container.isRegistered<T>()) container.put(std::make_shared<T>());
  return container.find<T>();
}

// Parameters are taken by value because the coroutine may outlive its caller; the shared pointers
// keep the controllers alive until both reads end. Objects are read after the paths.
QCoro::Task<void> loadBothAsync(std::shared_ptr<ReviewDrawController> paths,
                                std::shared_ptr<ReviewObjectController> objects, QString reviewCardId,
                                ReviewCardSide side) {
  co_await paths->loadFaceAsync(reviewCardId, side);
  co_await objects->loadFaceAsync(reviewCardId, side);
}

}  // namespace

ReviewFaceCanvas::ReviewFaceCanvas(QWidget* parent)
    : QWidget(parent),
      _reviewDrawController(findOrRegister<ReviewDrawController>()),
      _reviewObjectController(findOrRegister<ReviewObjectController>()) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  tk::observe(this, _reviewDrawController->faceChanged, [this](const QString&) { update(); });
  tk::observe(this, _reviewObjectController->faceChanged, [this](const QString&) { update(); });
}

void ReviewFaceCanvas::showFace(const QString& reviewCardId, ReviewCardSide side) {
  // _loaded lets the first call through even when its arguments equal the members' initial values.
  if (_loaded && reviewCardId == _reviewCardId && side == _side) return;
  _reviewCardId = reviewCardId;
  _side = side;
  _loaded = true;
  update();
  tk::detach(loadBothAsync(_reviewDrawController, _reviewObjectController, reviewCardId, side),
             QStringLiteral("reading the marks of a review face"));
}

void ReviewFaceCanvas::paintEvent(QPaintEvent*) {
  if (_reviewCardId.trimmed().isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont label = font();
  label.setPixelSize(10);
  painter.setFont(label);
  for (const auto& path : _reviewDrawController->getFacePaths(_reviewCardId, _side)) {
    // Drops the stored alpha; the border and the fill set their own below.
    QColor colour = QColor::fromRgb(QRgb(path.colorValue) & 0xFFFFFF);
    const QRectF box(path.offsetX, path.offsetY, path.width, path.height);
    colour.setAlphaF(0.75);
    painter.setPen(QPen(colour, 1));
    colour.setAlphaF(0.18);
    painter.setBrush(colour);
    painter.drawRoundedRect(box, 6, 6);
    painter.drawText(box.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("笔迹"));
  }
  for (const auto& object : _reviewObjectController->getFaceObjects(_reviewCardId, _side)) {
    const QRectF box(0, 0, object.width, object.height);
    painter.save();
    // Moves the origin to the object's centre, turns, then moves back by half the size, so the box
    // rotates about its centre rather than its corner.
    painter.translate(object.offsetX + object.width / 2, object.offsetY + object.height / 2);
    painter.rotate(object.radian * 180 / M_PI);
    painter.translate(-object.width / 2, -object.height / 2);
    painter.setPen(QPen(QColor::fromRgba(0xFFFFA000), 1));
    painter.setBrush(QColor::fromRgba(0xFFFFECB3));
    painter.drawRoundedRect(box, 6, 6);
    const QString text = object.type == ReviewObjectType::picture ? QStringLiteral("图片") : object.data;
    const QRectF inner = box.adjusted(4, 4, -4, -4);
    // At most two lines, scaled down to fit and never up.
    const double lineHeight = painter.fontMetrics().height();
    // An inner height of 20 with 14 pixel lines gives 20 / 28, about 0.71. The lower bound keeps
    // the scale above zero for boxes no taller than their insets, as the width is divided by it
    // below.
    const double fit = std::clamp(inner.height() / (2 * lineHeight), 0.01, 1.0);
    painter.translate(inner.topLeft());
    painter.scale(fit, fit);
    painter.setPen(Qt::black);
    // Dividing by the scale makes the text area as wide as the box once scaled: 100 at 0.5 is laid
    // out as 200. The text is then elided to about two such widths.
    const QRectF lines(0, 0, inner.width() / fit, 2 * lineHeight);
    painter.drawText(lines, Qt::TextWordWrap,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, int(2 * lines.width()) - 8));
    painter.restore();
  }
}
