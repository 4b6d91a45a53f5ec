#include "toolkit/rx/subscription.h"

#include <utility>

namespace tk {

Subscription::Subscription(Subscription&& other) noexcept
    : _disconnect(std::exchange(other._disconnect, nullptr)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    disconnect();
    _disconnect = std::exchange(other._disconnect, nullptr);
  }
  return *this;
}

void Subscription::disconnect() {
  // Cleared before the call, so a disconnect that ends up here again is a no-op.
  if (auto disconnect = std::exchange(_disconnect, nullptr)) disconnect();
}

}  // namespace tk
