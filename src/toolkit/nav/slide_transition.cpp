/*
 * Animates page changes in a host widget by moving either the new page or a picture of the old
 * one. Both directions first finish a move still under way, place a picture among the host's
 * children and pass it to move(), which ties its removal to the end of the animation.
 */
#include "toolkit/nav/slide_transition.h"

#include <QEasingCurve>
#include <QPainter>

namespace tk {

namespace {

// A picture in place of a page during a transition.
class PagePicture : public QWidget {
 public:
  PagePicture(const QPixmap& picture, QWidget& host) : QWidget(&host), _picture(picture) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(host.rect());
    show();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, _picture); }

 private:
  QPixmap _picture;
};

// May run twice for one picture, from finished and from destroyed; both calls bear repeating.
void discard(QWidget* picture) {
  picture->hide();
  picture->deleteLater();
}

}  // namespace

void SlideTransition::slideIn(QWidget& page, const QPixmap& beneath) {
  QWidget* host = page.parentWidget();
  if (host == nullptr || _duration.count() <= 0) return;
  finishRunning();
  auto* picture = new PagePicture(beneath, *host);
  picture->stackUnder(&page);
  move(page, host->width(), 0, picture);
}

void SlideTransition::slideOut(QWidget& host, const QPixmap& leaving) {
  if (_duration.count() <= 0) return;
  finishRunning();
  auto* picture = new PagePicture(leaving, host);
  picture->raise();
  move(*picture, 0, host.width(), picture);
}

void SlideTransition::move(QWidget& widget, int fromX, int toX, QWidget* picture) {
  // The animation dies with the widget, and a picture beneath the widget
  // with the animation.
  auto* animation = new QVariantAnimation(&widget);
  animation->setStartValue(fromX);
  animation->setEndValue(toX);
  animation->setDuration(int(_duration.count()));
  animation->setEasingCurve(QEasingCurve::OutCubic);
  QObject::connect(animation, &QVariantAnimation::valueChanged, &widget,
                   [&widget](const QVariant& x) { widget.move(x.toInt(), widget.y()); });
  QObject::connect(animation, &QVariantAnimation::finished, picture, [picture] { discard(picture); });
  // A page deleted during its move takes the animation with it and finished never comes, so this
  // removes the picture.
  if (picture != &widget) QObject::connect(animation, &QObject::destroyed, picture, [picture] { discard(picture); });
  widget.move(fromX, widget.y());
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  _running = animation;
}

void SlideTransition::finishRunning() {
  // Jumping to the end puts the widget in its last place and raises finished, which stop() would
  // not do midway.
  if (_running) _running->setCurrentTime(_running->totalDuration());
}

}  // namespace tk
