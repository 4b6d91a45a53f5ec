/*
 * Grabs a widget's pixels once and paints them, in a sibling laid over it, at an opacity that
 * eases from the given start to 0.
 */
#include "pages/widgets/fading_picture.h"

#include "utils/eased_value.h"

#include <QPainter>

void FadingPicture::fadeOut(QWidget& widget, int millis, double opacity) {
  if (!widget.isVisible() || !widget.parentWidget()) return;
  new FadingPicture(*widget.parentWidget(), widget.geometry(), widget.grab(), millis, opacity);
}

FadingPicture::FadingPicture(QWidget& parent, const QRect& geometry, QPixmap picture, int millis, double opacity)
    : QWidget(&parent), _picture(std::move(picture)), _opacity(new EasedValue(this, millis, opacity, [this] {
        update();
        // Not a plain delete: this callback works on the picture being removed and is still
        // running.
        if (_opacity->value() <= 0) deleteLater();
      })) {
  setObjectName(QStringLiteral("fading_picture"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(geometry);
  show();
  raise();
  _opacity->easeTo(0);
}

void FadingPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setOpacity(_opacity->value());
  painter.drawPixmap(0, 0, _picture);
}
