/*
 * Runs one eased move between two view matrices: a 0-to-1 animation whose progress is turned into
 * an interpolated matrix per tick. Finishing and stopping both lead to end(), which reports the
 * end once.
 */
#include "folira/widgets/pdf_viewer_move_animation.h"

#include "folira/widgets/pdf_matrix4_ext.h"

#include <QEasingCurve>

namespace {

QEasingCurve easeInOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

}  // namespace

PdfViewerMoveAnimation::PdfViewerMoveAnimation(const QTransform& from, const QTransform& to, int durationMs)
    : _from(from), _to(to) {
  _animation.setStartValue(0.0);
  _animation.setEndValue(1.0);
  _animation.setDuration(durationMs);
  _animation.setEasingCurve(easeInOut());
  connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
    if (!_ended) Q_EMIT ticked(PdfMatrix4Ext::interpolate(_from, _to, progress.toDouble()));
  });
  connect(&_animation, &QVariantAnimation::finished, this, [this] { end(); });
}

void PdfViewerMoveAnimation::start() { _animation.start(); }

void PdfViewerMoveAnimation::stop() {
  _animation.stop();
  // QAbstractAnimation emits finished only when it runs to its end, so a stop has to call end()
  // itself.
  end();
}

void PdfViewerMoveAnimation::end() {
  if (_ended) return;
  _ended = true;
  Q_EMIT ended();
}
