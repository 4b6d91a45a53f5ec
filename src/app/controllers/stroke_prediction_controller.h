#pragma once

#include "models/stroke_prediction_level.h"
#include "toolkit/async/life_guard.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>

// The stroke prediction the user chose, which pen tools read with every
// sample as the predictor's horizon in milliseconds.
class StrokePredictionController {
 public:
  tk::Rx<double> coefficient{StrokePredictionLevel(StrokePredictionLevel::off).coefficient()};
  // False once the first load has ended, failed or not.
  tk::Rx<bool> isLoading{true};

  void onInit();
  void onClose() { _life.end(); }

  StrokePredictionLevel currentLevel() const { return StrokePredictionLevel::ofCoefficient(coefficient.value()); }
  // A failed save is logged; the new level stays in effect for the run.
  QCoro::Task<> setLevelAsync(StrokePredictionLevel level);

  // The registered controller's coefficient; off while none is registered.
  static double currentValue();

 private:
  QCoro::Task<> _loadAsync();

  tk::LifeGuard _life;
};
