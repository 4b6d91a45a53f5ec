#pragma once

#include "toolkit/rx/rx.h"

// The scratch board beside a review card: whether the session page shows
// it. Its strokes live in memory only and go between cards.
class ReviewDraftController {
 public:
  tk::Rx<bool> enabled{false};

  void setEnabled(bool value) { enabled.set(value); }
  // Empties the board for the next card; it stays open or closed.
  void clearForNextCard();
  // Empties the board and closes it.
  void clearAll();
};
