#pragma once

#include "runner/window_frame_hit_test.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <optional>

class QMouseEvent;
class QWidget;
class QWindow;

// The frame of a window without the system's frame: pointer input on the
// window's edges resizes it and on the caption of its title strip moves it
// (both through the window manager), a double click on the caption maximises
// or restores it, and the pointer shows the resize shape over the edges. It watches the window's native
// window, so that it sees the pointer before the content under it does.
class FramelessWindowFrame : public QObject {
 public:
  // Logical pixels of the window's edge that resize it, as wide as the
  // system's sizing frame with its padding.
  static constexpr int border = 8;

  FramelessWindowFrame(QWidget* window, int titleBarHeight, int buttonStripWidth);

  WindowFrameHitTest::Frame frame() const;

  // Maximises a window that is not maximised and restores one that is.
  static void toggleMaximized(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchNativeWindow();
  bool onPress(const QMouseEvent& event);
  bool onMove(const QMouseEvent& event);
  bool onDoubleClick(const QMouseEvent& event);
  bool isOnCaption(const QMouseEvent& event) const;
  void showEdgeCursor(WindowFrameHitTest::Hit hit, QPoint position);

  QWidget* _window;
  QPointer<QWindow> _native;
  int _titleBarHeight;
  int _buttonStripWidth;
  // A press on the caption, in global coordinates, until the move starts.
  std::optional<QPoint> _captionPress;
  bool _showsEdgeCursor = false;
};
