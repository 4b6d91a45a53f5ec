/*
 * Builds debounce's timer: start() during a wait begins it anew.
 */
#include "toolkit/rx/workers.h"

#include <QTimer>

namespace tk::detail {

std::shared_ptr<QTimer> makeDebounceTimer(std::chrono::milliseconds delay, std::function<void()> onTimeout) {
  auto* timer = new QTimer();
  timer->setSingleShot(true);
  timer->setInterval(delay);
  QObject::connect(timer, &QTimer::timeout, timer, std::move(onTimeout));
  return std::shared_ptr<QTimer>(timer, [](QTimer* released) {
    // Stopped first: deleteLater waits for the event loop.
    released->stop();
    released->deleteLater();
  });
}

}  // namespace tk::detail
