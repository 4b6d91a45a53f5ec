#pragma once

#include "toolkit/async/give_way_to_ui_thread.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <utility>

// The worker threads that build stroke geometry and lay backings: a pool
// apart from the program's, so that a long load of geometry never holds up
// the program's other work. Of the tasks waiting, those of a higher priority
// start first: laying a backing that a frame waits for goes before building
// geometry. The workers give way to the UI thread when both want one core,
// so that a frame is not shared with the geometry built meanwhile; while a
// frame waits for them they have the core to themselves.
class InkWorkers {
 public:
  // A task that the pool hands to an idle thread is queued at priority 0
  // whatever it asked for, and a thread that has just been woken may take
  // a later task of a higher priority first: so the highest is 0, lest a
  // backing's first task wait behind the bands of the next.
  static constexpr int backingPriority = 0;
  static constexpr int geometryPriority = -1;

  static QThreadPool& pool();
  // A pool of as many threads, run only when nothing else wants a core: for
  // work whose stand-ins show meanwhile, so that its results cost nothing
  // when they come later.
  static QThreadPool& newIdlePool();

  template <typename Function>
  static auto run(int priority, Function function) {
    return QtConcurrent::task([function = std::move(function)]() mutable {
             tk::giveWayToTheUiThread(pool());
             return function();
           })
        .onThreadPool(pool())
        .withPriority(priority)
        .spawn();
  }
};
