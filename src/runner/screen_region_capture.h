#pragma once

#include "toolkit/channel/channel_value.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

// One capture of a rectangle anywhere on the screens, the channel
// "vorazo/screenshot": the whole virtual screen is frozen and dimmed in a
// frameless top-most overlay, the user drags out a rectangle (a right click
// or Escape cancels), and that rectangle is then taken afresh from the live
// screen and answered as PNG bytes.
class ScreenRegionCapture : public QWidget {
  Q_OBJECT

 public:
  // The pixels of an area given in virtual-screen coordinates.
  using Grab = std::function<QImage(const QRect& area)>;

  static inline const QString overlayTitle = QStringLiteral("岚屿学册截图遮罩");

  static QImage grabScreens(const QRect& area);

  // "captureRegion" with {"hideApp": bool}; other methods are not served.
  static QCoro::Task<tk::ChannelValue> handle(QWidget* root, QString method, tk::ChannelValue arguments);

  // Nothing when the user cancelled or nothing could be taken. With
  // hideApp a visible root window is hidden while the user picks and comes
  // back afterwards, in front and no longer minimised.
  static QCoro::Task<std::optional<QByteArray>> captureAsync(QWidget* root, bool hideApp, Grab grab = &grabScreens);

  // From the smaller to the larger coordinates, the larger ones outside.
  static QRect selectionOf(QPoint anchor, QPoint current);

 Q_SIGNALS:
  void finished();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  ScreenRegionCapture(QRect virtualScreen, QImage frozen, Grab grab);

  QRect _selection() const;
  static bool _isLargeEnough(const QRect& selection);
  void _paintSizeLabel(class QPainter& painter, const QRect& selection) const;
  void _takeSelection();
  void _end(std::optional<QByteArray> result);

  QRect _virtualScreen;
  QImage _frozen;
  Grab _grab;
  QPoint _anchor;
  QPoint _current;
  bool _dragging = false;
  bool _done = false;
  std::optional<QByteArray> _result;
};
