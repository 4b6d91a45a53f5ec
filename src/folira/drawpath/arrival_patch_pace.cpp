/*
 * Times each laying and makes later patches wait in proportion, with a single-shot timer calling
 * the host back afterwards.
 */
#include "folira/drawpath/arrival_patch_pace.h"

#include <utility>

ArrivalPatchPace::ArrivalPatchPace(std::function<void()> onReady) {
  _timer.setSingleShot(true);
  QObject::connect(&_timer, &QTimer::timeout, [onReady = std::move(onReady)] {
    if (onReady) onReady();
  });
}

void ArrivalPatchPace::layingStarted() { _laying.start(); }

void ArrivalPatchPace::layingEnded() {
  if (!_laying.isValid()) return;
  _lastLayingMs = _laying.elapsed();
  _laying.invalidate();
  _sinceLaid.start();
}

bool ArrivalPatchPace::waits(bool moreComing) {
  if (!moreComing || !_sinceLaid.isValid()) return false;
  // After a 20 ms laying, a call 15 ms later finds 45 ms left.
  const qint64 left = kWaitPerLaying * _lastLayingMs - _sinceLaid.elapsed();
  if (left <= 0) return false;
  // A running timer is kept, so repeated calls don't postpone the callback.
  if (!_timer.isActive()) _timer.start(int(left));
  return true;
}
