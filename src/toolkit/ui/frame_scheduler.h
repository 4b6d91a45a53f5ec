#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace tk {

// "After this frame" for one widget: callbacks that run once the widget's
// window has painted its next frame. While the window is hidden no frame
// comes, so they run on the next turn of the event loop instead.
class FrameScheduler : public QObject {
 public:
  explicit FrameScheduler(QWidget* view);

  void afterNextFrame(std::function<void()> callback);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchWindow();
  void scheduleFlush();
  void flush();

  QPointer<QWidget> _view;
  QPointer<QWidget> _watchedWindow;
  std::vector<std::function<void()>> _pending;
  bool _flushScheduled = false;
};

}  // namespace tk
