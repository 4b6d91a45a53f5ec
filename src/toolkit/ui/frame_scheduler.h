#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QWidget>

#include <functional>
#include <vector>

namespace tk {

// "After this frame" for one widget: callbacks that run once the widget's
// window has painted its next frame. While the window is hidden no frame
// comes, so they run on the next turn of the event loop instead; a shown
// window that paints nothing within fallbackMs (covered, or minimised)
// lets them run then.
class FrameScheduler : public QObject {
 public:
  static constexpr int fallbackMs = 1000;

  explicit FrameScheduler(QWidget* view);

  void afterNextFrame(std::function<void()> callback);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool windowVisible() const;
  void watchWindow();
  void scheduleFlush();
  void flush();

  QPointer<QWidget> _view;
  QPointer<QWidget> _watchedWindow;
  QPointer<QWindow> _watchedHandle;
  QTimer _fallback;
  std::vector<std::function<void()>> _pending;
  bool _flushScheduled = false;
};

}  // namespace tk
