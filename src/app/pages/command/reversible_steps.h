#pragma once

#include <QCoroTask>

#include <functional>
#include <vector>

// Changes that are each taken back when a later one fails, so that a
// command which answers false leaves everything as it found it. A step
// without a way back is one whose failure ends the run but that has nothing
// to take back itself.
class ReversibleSteps {
 public:
  using Apply = std::function<QCoro::Task<bool>()>;
  using Revert = std::function<QCoro::Task<void>()>;

  ReversibleSteps& then(Apply apply, Revert revert = {});
  // The steps in order; on the first failure the steps done are taken back,
  // newest first, and the answer is false.
  QCoro::Task<bool> runAsync();

 private:
  struct Step {
    Apply apply;
    Revert revert;
  };
  std::vector<Step> _steps;
};
