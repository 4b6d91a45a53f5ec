/*
 * Checks that a coroutine can tell after a suspension whether the object it belongs to still
 * exists. Each owner's coroutine takes a witness, waits at a gate and touches the owner only if
 * the witness still holds. The typed tests run the same steps for both owners, which therefore
 * need the same saveAfter and saves.
 */
#include "toolkit/async/life_guard.h"

#include "support/gate.h"
#include "support/run_task.h"

#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tk::test::Gate;

// The two owners of the pattern: a QObject guards itself with QPointer, any
// other class with a LifeGuard member. Each tells whether it got to save.
class QObjectOwner : public QObject {
 public:
  QCoro::Task<bool> saveAfter(const Gate& gate) {
    // Taken before the first suspension, while the owner is surely alive. It lives in the
    // coroutine frame, so it can be read after the owner is gone, when touching saves would not be
    // allowed.
    const QPointer<QObjectOwner> self(this);
    co_await gate.passed();
    if (!self) co_return false;
    ++saves;
    co_return true;
  }
  int saves = 0;
};

class PlainOwner {
 public:
  QCoro::Task<bool> saveAfter(const Gate& gate) {
    const auto self = _life.witness();
    co_await gate.passed();
    if (!self) co_return false;
    ++saves;
    co_return true;
  }
  int saves = 0;

 private:
  tk::LifeGuard _life;
};

template <typename Owner>
class LifeGuardTest : public ::testing::Test {};
using Owners = ::testing::Types<QObjectOwner, PlainOwner>;
TYPED_TEST_SUITE(LifeGuardTest, Owners);

TYPED_TEST(LifeGuardTest, CoroutineResumingAfterItsOwnerDiedLeavesItAlone) {
  Gate gate;
  auto owner = std::make_unique<TypeParam>();
  auto saving = owner->saveAfter(gate);
  owner.reset();
  gate.open();
  EXPECT_FALSE(tk::test::run(std::move(saving)));
}

TYPED_TEST(LifeGuardTest, CoroutineWithALiveOwnerCarriesOn) {
  Gate gate;
  TypeParam owner;
  auto saving = owner.saveAfter(gate);
  gate.open();
  EXPECT_TRUE(tk::test::run(std::move(saving)));
  EXPECT_EQ(owner.saves, 1);
}

TEST(LifeGuard, CopiedOwnerHasALifeOfItsOwn) {
  auto original = std::make_unique<tk::LifeGuard>();
  const tk::LifeGuard copy = *original;
  const auto witness = original->witness();
  original.reset();
  EXPECT_FALSE(witness);
  EXPECT_TRUE(copy.witness());
}

}  // namespace
