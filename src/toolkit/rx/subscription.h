#pragma once

#include <functional>

namespace tk {

// Owns one connection to a change source and ends it when destroyed, so a
// listener cannot be called after its owner is gone.
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> disconnect) : _disconnect(std::move(disconnect)) {}
  Subscription(Subscription&& other) noexcept;
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { disconnect(); }

  void disconnect();
  bool isConnected() const { return static_cast<bool>(_disconnect); }

 private:
  std::function<void()> _disconnect;
};

}  // namespace tk
