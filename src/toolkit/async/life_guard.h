#pragma once

#include <memory>

namespace tk {

// Tells a coroutine whether the object that started it still exists. An
// owner that is not a QObject holds a LifeGuard member; its coroutines take
// a witness before the first co_await and test it after every one, before
// they touch the owner (a QObject owner uses QPointer the same way).
class LifeGuard {
 public:
  class Witness {
   public:
    bool isAlive() const { return !_life.expired(); }
    explicit operator bool() const { return isAlive(); }

   private:
    friend class LifeGuard;
    explicit Witness(std::weak_ptr<const bool> life) : _life(std::move(life)) {}
    std::weak_ptr<const bool> _life;
  };

  LifeGuard() = default;
  // A copy is another owner with a life of its own.
  LifeGuard(const LifeGuard&) : LifeGuard() {}
  LifeGuard& operator=(const LifeGuard&) { return *this; }

  Witness witness() const { return Witness(_life); }
  // From now on its witnesses see the owner gone, as if it were destroyed.
  void end() { _life.reset(); }

 private:
  std::shared_ptr<const bool> _life = std::make_shared<const bool>(true);
};

}  // namespace tk
