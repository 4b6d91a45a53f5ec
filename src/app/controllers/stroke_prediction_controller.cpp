/*
 * Keeps the stroke prediction coefficient in memory, loads it from LocalStorage once at
 * registration and saves it on each change. Pen code reads it through the static currentValue,
 * which works without a registered controller too. Store errors end in the log and do not reach
 * the caller.
 */
#include "controllers/stroke_prediction_controller.h"

#include "middlewares/local_storage.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "toolkit/di/container.h"

#include <QDebug>

void StrokePredictionController::onInit() {
  tk::detach(_loadAsync(), QStringLiteral("StrokePredictionController._loadAsync"));
}

QCoro::Task<> StrokePredictionController::setLevelAsync(StrokePredictionLevel level) {
  // Published before the save, so the next sample already uses the new level.
  coefficient.set(level.coefficient());
  std::exception_ptr failure;
  try {
    co_await LocalStorage::saveStrokePredictionCoefficientAsync(level.coefficient());
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) qWarning().noquote() << QStringLiteral("保存笔画预测设置失败: ") + tk::ErrorRouter::describe(failure);
}

double StrokePredictionController::currentValue() {
  tk::Container& container = tk::Container::instance();
  if (!container.isRegistered<StrokePredictionController>())
    return StrokePredictionLevel(StrokePredictionLevel::off).coefficient();
  return container.find<StrokePredictionController>()->coefficient.value();
}

QCoro::Task<> StrokePredictionController::_loadAsync() {
  const tk::LifeGuard::Witness alive = _life.witness();
  std::exception_ptr failure;
  double stored = coefficient.value();
  try {
    stored = co_await LocalStorage::getStrokePredictionCoefficientAsync();
  } catch (...) {
    failure = std::current_exception();
  }
  // Both the coefficient and isLoading are members, so neither is touched after onClose.
  if (!alive) co_return;
  if (failure) {
    qWarning().noquote() << QStringLiteral("加载笔画预测设置失败: ") + tk::ErrorRouter::describe(failure);
  } else {
    // The stored number is turned into a level and back, so only a coefficient that belongs to a
    // level is published.
    coefficient.set(StrokePredictionLevel::ofCoefficient(stored).coefficient());
  }
  isLoading.set(false);
}
