#pragma once

#include <QPixmap>
#include <QWidget>

class EasedValue;

// A picture of a widget that has just gone or changed, laid where the
// widget is and fading out, so that the change is seen as a fade rather
// than a jump. Presses go through it; it deletes itself once faded.
class FadingPicture : public QWidget {
 public:
  // Over the widget, in its parent; nothing for a hidden widget or one
  // without a parent.
  static void fadeOut(QWidget& widget, int millis, double opacity = 1);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FadingPicture(QWidget& parent, const QRect& geometry, QPixmap picture, int millis, double opacity);

  QPixmap _picture;
  EasedValue* _opacity;
};
