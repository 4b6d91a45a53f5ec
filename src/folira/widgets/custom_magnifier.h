#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>

// The lens shown above the pointer while text is selected: a rounded
// 130 x 60 window with a grey border that shows, at its own scale, the part
// of the source widget around the pointer. The lens's centre lies 75 logical
// pixels above the pointer.
class CustomMagnifier : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize lensSize{130, 60};
  static constexpr double focalOffset = 75;
  // Room around the lens for its shadow.
  static constexpr int shadowRoom = 4;

  CustomMagnifier(QWidget* source, QWidget* parent);

  // Shows the lens for a pointer at a point of the parent; none hides it.
  void setPointer(std::optional<QPointF> pointerInParent);
  // The lens's rectangle in the parent for a pointer there.
  static QRectF lensRectFor(QPointF pointerInParent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<QWidget> _source;
  QPointF _pointer;
  bool _rendering = false;
};
