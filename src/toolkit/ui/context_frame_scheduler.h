#pragma once

#include "toolkit/ui/frame_scheduler.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tk {

// "After the next frame" of whichever widget an action came from: the
// scheduler follows the widget it is given, starting afresh when the
// widget is another one.
class ContextFrameScheduler {
 public:
  ContextFrameScheduler();
  ~ContextFrameScheduler();

  // Nothing runs without a widget.
  void afterNextFrame(QWidget* context, std::function<void()> action);

 private:
  std::unique_ptr<FrameScheduler> _frames;
  QPointer<QWidget> _context;
};

}  // namespace tk
