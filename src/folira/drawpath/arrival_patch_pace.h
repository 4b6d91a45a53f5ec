#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// Keeps the pace of the patches that lay geometry arriving from workers.
// A page handed over whole gets its geometry in many batches, each spread
// over much of the page; a patch for every batch would lay the page's ink
// tens of times over while the workers still build, which costs more than
// the geometry itself. While more is coming, a patch waits after the last
// laying for a few times as long as that laying took, so that laying takes
// a bounded share of the time; the last batch is laid at once. UI thread
// only.
class ArrivalPatchPace {
 public:
  // onReady asks the host to repaint once a patch that waited may start.
  explicit ArrivalPatchPace(std::function<void()> onReady);

  // A laying of the backing starts or ends (a whole backing or a patch).
  void layingStarted();
  void layingEnded();

  // Whether a patch of arrived geometry waits now, while moreComing says
  // that workers still build geometry.
  bool waits(bool moreComing);

 private:
  // The wait after a laying, in layings of its length.
  static constexpr qint64 kWaitPerLaying = 3;

  QElapsedTimer _laying;
  qint64 _lastLayingMs = 0;
  QElapsedTimer _sinceLaid;
  QTimer _timer;
};
