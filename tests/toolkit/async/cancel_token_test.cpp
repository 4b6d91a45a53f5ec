/*
 * Checks that copies of a token share one cancellation and that a listener is called a single
 * time.
 */
#include "toolkit/async/cancel_token.h"

#include <gtest/gtest.h>

namespace {

TEST(CancelToken, CopiesShareTheCancellation) {
  tk::CancelToken owner;
  const tk::CancelToken operation = owner;
  EXPECT_NO_THROW(operation.throwIfCancelled());
  owner.cancel();
  EXPECT_TRUE(operation.isCancelled());
  EXPECT_THROW(operation.throwIfCancelled(), tk::CancelledError);
}

TEST(CancelToken, ListenersHearItOnceLateOnesAtOnceDroppedOnesNever) {
  tk::CancelToken token;
  int heard = 0;
  int dropped = 0;
  // The returned object keeps the listener registered. The one in the inner scope ends before the
  // cancellation, so its count stays 0.
  const auto listening = token.onCancelled([&heard] { ++heard; });
  { const auto ended = token.onCancelled([&dropped] { ++dropped; }); }

  token.cancel();
  token.cancel();
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(dropped, 0);

  int late = 0;
  const auto lateListening = token.onCancelled([&late] { ++late; });
  EXPECT_EQ(late, 1);
}

}  // namespace
