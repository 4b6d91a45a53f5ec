#pragma once

#include <QTimer>

#include <functional>

// Coalesces picture passes: one pass 80 ms after the last call, which keeps
// sharper pictures, and one 500 ms after it, which may shrink them.
class MindMapImageRefreshScheduler {
 public:
  static constexpr int quickDelayMs = 80;
  static constexpr int settleDelayMs = 500;

  MindMapImageRefreshScheduler();

  void schedule(std::function<void(bool allowDowngrade)> callback);
  void dispose();

 private:
  QTimer _quickTimer;
  QTimer _settleTimer;
  std::function<void(bool)> _callback;
  bool _disposed = false;
};
