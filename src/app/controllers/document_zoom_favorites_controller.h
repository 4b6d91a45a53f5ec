#pragma once

#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <memory>

// The zoom ratios the user starred, shared by all study sets and kept in
// the settings store. Two ratios closer than the tolerance are the same.
// Must be owned by a shared_ptr: its coroutines keep it alive.
class DocumentZoomFavoritesController : public std::enable_shared_from_this<DocumentZoomFavoritesController> {
 public:
  static constexpr double tolerance = 0.005;

  // Where the list is kept; the document pane's settings key by default.
  struct Storage {
    std::function<QCoro::Task<QList<double>>()> load;
    std::function<QCoro::Task<>(QList<double>)> save;
  };

  DocumentZoomFavoritesController();
  explicit DocumentZoomFavoritesController(Storage storage) : _storage(std::move(storage)) {}
  virtual ~DocumentZoomFavoritesController() = default;

  QCoro::Task<void> loadAsync();
  bool contains(double ratio) const;
  // Removes the first favourite near the ratio, else adds it in order.
  QCoro::Task<void> toggle(double ratio);
  QCoro::Task<void> remove(double ratio);

  // Ascending after every addition.
  tk::Rx<QList<double>> favorites;

 private:
  QCoro::Task<void> _saveAsync();

  Storage _storage;
};
