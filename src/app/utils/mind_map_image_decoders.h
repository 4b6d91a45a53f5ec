#pragma once

#include "toolkit/async/give_way_to_ui_thread.h"

#include <QThreadPool>
#include <QtConcurrent>

#include <utility>

// The threads that decode the pictures of mind-map nodes, as many as the
// image cache has decodes in flight. They give way to the UI thread when
// both want one core: a picture of 10000 pixels keeps a decoder busy for
// tens of milliseconds, which at the program's priority the frames of a pan
// would lose, while the picture shown a frame later costs nothing.
class MindMapImageDecoders {
 public:
  static QThreadPool& pool();

  template <typename Function>
  static auto run(Function function) {
    return QtConcurrent::run(&pool(), [function = std::move(function)]() mutable {
      tk::giveWayToTheUiThread(pool());
      return function();
    });
  }
};
