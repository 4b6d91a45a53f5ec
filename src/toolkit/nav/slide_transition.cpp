#include "toolkit/nav/slide_transition.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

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

// Moves the widget horizontally from one x to the other; the animation dies
// with the widget.
QVariantAnimation& moveHorizontally(QWidget& widget, int fromX, int toX, std::chrono::milliseconds duration) {
  auto* animation = new QVariantAnimation(&widget);
  animation->setStartValue(fromX);
  animation->setEndValue(toX);
  animation->setDuration(int(duration.count()));
  animation->setEasingCurve(QEasingCurve::OutCubic);
  QObject::connect(animation, &QVariantAnimation::valueChanged, &widget,
                   [&widget](const QVariant& x) { widget.move(x.toInt(), widget.y()); });
  widget.move(fromX, widget.y());
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return *animation;
}

}  // namespace

void SlideTransition::slideIn(QWidget& page, const QPixmap& beneath) const {
  QWidget* host = page.parentWidget();
  if (host == nullptr || _duration.count() <= 0) return;
  auto* picture = new PagePicture(beneath, *host);
  picture->stackUnder(&page);
  QVariantAnimation& animation = moveHorizontally(page, host->width(), 0, _duration);
  QObject::connect(&animation, &QObject::destroyed, picture, &QObject::deleteLater);
}

void SlideTransition::slideOut(QWidget& host, const QPixmap& leaving) const {
  if (_duration.count() <= 0) return;
  auto* picture = new PagePicture(leaving, host);
  picture->raise();
  QVariantAnimation& animation = moveHorizontally(*picture, 0, host.width(), _duration);
  QObject::connect(&animation, &QVariantAnimation::finished, picture, &QObject::deleteLater);
}

}  // namespace tk
