#pragma once

#include <QPixmap>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <optional>

// Holds a card face and turns it over. While a turn runs, the live face is
// hidden and two pictures of it, grabbed when the turn began, are painted
// under a perspective rotation about the vertical axis through the face's
// centre: the outgoing side up to a right angle, then the incoming side
// from the opposite right angle back to rest. A turned face is scaled down
// just enough to stay inside the view, never clipped. Taps on the view or
// anywhere on the face are reported only at rest; drags, wheels and presses
// still reach the face's content, so its previews scroll, pan and zoom.
class ReviewFlipView : public QWidget {
 public:
  static constexpr double perspective = 0.0012;

  explicit ReviewFlipView(QWidget* face, QWidget* parent = nullptr);

  QWidget* face() const { return _face; }
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

  // Starts painting the two pictures instead of the face.
  void beginFlip(QPixmap outgoing, QPixmap incoming);
  // The angle of the side shown now, in radians; incoming picks the picture.
  void setFlipAngle(double angle, bool incoming);
  void endFlip();
  bool isFlipping() const { return _flipping; }

  // The face's rectangle rotated by angle under the perspective, centred on
  // it and scaled uniformly so that it fits inside bounds.
  static QTransform flipTransform(const QRectF& face, double angle, const QRectF& bounds);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static constexpr double tapSlop = 8;
  void _tap();

  QWidget* _face;
  std::function<void()> _onTap;
  QPixmap _outgoing;
  QPixmap _incoming;
  double _angle = 0;
  bool _showIncoming = false;
  bool _flipping = false;
  std::optional<QPointF> _facePressAt;
};
