#pragma once

#include <QWidget>

#include <functional>

class QVariantAnimation;

// One wheel of the countdown picker: the entries 0 to 59 with a unit,
// turned by the mouse wheel, a drag or the arrow keys; the entry in the
// tinted band is the value, and it changes while the wheel turns.
class StudyTimerWheelPicker : public QWidget {
 public:
  static constexpr int entryCount = 60;
  static constexpr double entryHeight = 28;
  static constexpr double bandHeight = 30;
  static constexpr int pickerHeight = 126;

  StudyTimerWheelPicker(QString unit, int value, std::function<void(int)> changed, QWidget* parent = nullptr);

  int value() const { return _value; }
  void setValue(int value);
  // The entry at a position of the wheel, in entries from the first.
  static int entryAt(double position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void _turnTo(double position);
  void _settle();

  QString _unit;
  std::function<void(int)> _changed;
  QVariantAnimation* _snap;
  double _position;
  int _value;
  std::optional<double> _dragFromY;
  double _dragFromPosition = 0;
  double _pendingWheel = 0;
};
