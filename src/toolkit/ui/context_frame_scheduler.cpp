/*
 * Passes callbacks to a FrameScheduler kept for the latest widget, and makes a new one when the
 * widget changes.
 */
#include "toolkit/ui/context_frame_scheduler.h"

namespace tk {

ContextFrameScheduler::ContextFrameScheduler() = default;
ContextFrameScheduler::~ContextFrameScheduler() = default;

void ContextFrameScheduler::afterNextFrame(QWidget* context, std::function<void()> action) {
  if (!context) return;
  // _context turns null when its widget is destroyed, so a new widget at the same address still
  // gets its own scheduler.
  if (!_frames || _context != context) {
    _frames = std::make_unique<FrameScheduler>(context);
    _context = context;
  }
  _frames->afterNextFrame(std::move(action));
}

}  // namespace tk
