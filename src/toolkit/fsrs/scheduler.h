#pragma once

#include "toolkit/fsrs/card.h"
#include "toolkit/fsrs/parameters.h"
#include "toolkit/fsrs/rating.h"

namespace tk::fsrs {

// What one answer did: the time it was given and the rating.
struct ReviewLog {
  qint64 cardId = 0;
  Rating rating = Rating::good;
  qint64 reviewedAt = 0;
};

struct ReviewOutcome {
  Card card;
  ReviewLog log;
};

// The FSRS-6 spaced-repetition scheduler: from a card's memory state, a
// rating and the answer time (milliseconds since the epoch) it derives the
// new stability, difficulty, learning step and due time. Pure computation.
class Scheduler {
 public:
  explicit Scheduler(Parameters parameters = {});

  ReviewOutcome reviewCard(const Card& card, Rating rating, qint64 reviewedAt) const;
  // The chance of recall at `now`: 0 for a card never answered.
  double retrievability(const Card& card, qint64 now) const;

  const Parameters& parameters() const { return _parameters; }

 private:
  double weight(int index) const { return _parameters.weights[static_cast<std::size_t>(index)]; }
  double initialStability(Rating rating) const;
  double initialDifficulty(Rating rating) const;
  double nextDifficulty(double difficulty, Rating rating) const;
  double shortTermStability(double stability, Rating rating) const;
  double recallStability(double difficulty, double stability, double retrievability, Rating rating) const;
  double forgetStability(double difficulty, double stability, double retrievability) const;
  // The memory update of an answer, before the step machine.
  void updateMemory(Card& card, Rating rating, qint64 reviewedAt) const;
  // The next state and step of the card, and the wait until it is due.
  qint64 advanceSteps(Card& card, Rating rating) const;
  qint64 stepInterval(const std::vector<qint64>& steps, int step, Rating rating) const;
  qint64 reviewInterval(double stability) const;
  static qint64 elapsedDays(const Card& card, qint64 now);

  Parameters _parameters;
  double _decay;
  double _factor;
};

}  // namespace tk::fsrs
