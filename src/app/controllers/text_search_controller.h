#pragma once

#include <QCoroTask>

// The full-text search over the open study set.
class TextSearchController {
 public:
  virtual ~TextSearchController() = default;

  // Runs the current search again at once.
  virtual QCoro::Task<void> refreshSearchAsync() = 0;
};
