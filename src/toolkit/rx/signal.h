#pragma once

#include "toolkit/rx/subscription.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace tk {

// An event signal for one thread without moc: listeners connect with a
// callable and stay connected while their Subscription lives. A change
// notice that carries no lasting value (a revision bump, "the strokes were
// replaced") is a Signal<Event>; a value that listeners may also read at
// any time is a tk::Rx.
//
// A listener may connect or disconnect listeners, or destroy the signal's
// owner, while it is being called: a listener disconnected during a
// notification is not called afterwards, one connected during it is called
// from the next notification on, and none is called once the signal is
// destroyed.
template <typename... Args>
class Signal {
 public:
  using Listener = std::function<void(const Args&...)>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  // A notification under way holds the slots; it skips the dead ones.
  ~Signal() {
    for (const auto& slot : *_slots) slot->connected = false;
  }

  Subscription connect(Listener listener) {
    auto slot = std::make_shared<Slot>(Slot{std::move(listener)});
    _slots->push_back(slot);
    return Subscription([slots = std::weak_ptr<Slots>(_slots), weakSlot = std::weak_ptr<Slot>(slot)] {
      auto target = weakSlot.lock();
      if (!target) return;
      target->connected = false;
      if (auto list = slots.lock()) std::erase(*list, target);
    });
  }

  void notify(const Args&... args) const {
    notifyWhile([] { return true; }, args...);
  }

  // Like notify(), but stops as soon as stillCurrent() is false, for a
  // notice that a newer one has already replaced.
  template <typename Predicate>
  void notifyWhile(Predicate stillCurrent, const Args&... args) const {
    const Slots snapshot = *_slots;
    for (const auto& slot : snapshot) {
      if (!stillCurrent()) return;
      if (slot->connected) slot->listener(args...);
    }
  }

  bool hasListeners() const { return !_slots->empty(); }

 private:
  struct Slot {
    Listener listener;
    bool connected = true;
  };
  using Slots = std::vector<std::shared_ptr<Slot>>;

  std::shared_ptr<Slots> _slots = std::make_shared<Slots>();
};

}  // namespace tk
