/*
 * Keeps the starred zoom ratios in an observable list and mirrors it to storage. A change edits a
 * copy, publishes it through favorites and then saves, so listeners see the new list before the
 * save ends, and a failed save does not take it back.
 */
#include "controllers/document_zoom_favorites_controller.h"

#include "middlewares/local_storage.h"

#include <algorithm>
#include <cmath>

namespace {

bool near(double a, double b) { return std::abs(a - b) < DocumentZoomFavoritesController::tolerance; }

}  // namespace

DocumentZoomFavoritesController::DocumentZoomFavoritesController()
    : DocumentZoomFavoritesController(Storage{.load = &LocalStorage::getZoomFavoritesAsync,
                                              .save = &LocalStorage::saveZoomFavoritesAsync}) {}

QCoro::Task<void> DocumentZoomFavoritesController::loadAsync() {
  // Held in the coroutine frame, so the controller outlives the await even if its owner lets go.
  auto self = shared_from_this();
  favorites.set(co_await _storage.load());
}

bool DocumentZoomFavoritesController::contains(double ratio) const {
  return std::any_of(favorites.value().begin(), favorites.value().end(), [&](double f) { return near(f, ratio); });
}

QCoro::Task<void> DocumentZoomFavoritesController::toggle(double ratio) {
  auto self = shared_from_this();
  QList<double> values = favorites.value();
  // With 1.0 starred, 1.004 counts as the same ratio and removes it, while 1.01 is added.
  const auto found = std::find_if(values.begin(), values.end(), [&](double f) { return near(f, ratio); });
  if (found != values.end()) {
    values.erase(found);
  } else {
    values.append(ratio);
    std::sort(values.begin(), values.end());
  }
  favorites.set(values);
  co_await _saveAsync();
}

QCoro::Task<void> DocumentZoomFavoritesController::remove(double ratio) {
  auto self = shared_from_this();
  QList<double> values = favorites.value();
  // Unlike toggle, drops every entry near the ratio, and saves even if there was none.
  values.removeIf([&](double f) { return near(f, ratio); });
  favorites.set(values);
  co_await _saveAsync();
}

QCoro::Task<void> DocumentZoomFavoritesController::_saveAsync() {
  co_await _storage.save(favorites.value());
}
