/*
 * Runs queued steps in order and unwinds them on failure.
 */
#include "pages/command/reversible_steps.h"

ReversibleSteps& ReversibleSteps::then(Apply apply, Revert revert) {
  _steps.push_back({std::move(apply), std::move(revert)});
  return *this;
}

QCoro::Task<bool> ReversibleSteps::runAsync() {
  for (std::size_t index = 0; index < _steps.size(); ++index) {
    if (co_await _steps[index].apply()) continue;
    // The decrement comes first, so the failed step is skipped: a failure at index 2 reverts 1,
    // then 0.
    for (std::size_t done = index; done-- > 0;) {
      if (_steps[done].revert) co_await _steps[done].revert();
    }
    co_return false;
  }
  co_return true;
}
