/*
 * Computes what one answer does to a card: first its stability and difficulty, then its state, its
 * step and the wait until it is due. reviewCard drives this on a copy of the card. The memory
 * update must come before the step machine, which derives review intervals from the new stability,
 * and lastReview must be replaced last, because elapsed days count from the previous answer. A
 * Scheduler holds just its parameters and two constants derived from them, so calls do not affect
 * each other.
 */
#include "toolkit/fsrs/scheduler.h"

#include "toolkit/fsrs/millis_per_day.h"

#include <algorithm>
#include <cmath>

namespace tk::fsrs {

namespace {

constexpr double kMinimumStability = 0.001;
constexpr double kMinimumDifficulty = 1.0;
constexpr double kMaximumDifficulty = 10.0;

int gradeOf(Rating rating) { return static_cast<int>(rating); }

double clampDifficulty(double difficulty) { return std::clamp(difficulty, kMinimumDifficulty, kMaximumDifficulty); }

}  // namespace

// _factor is chosen so that recall is 0.9 once the elapsed days equal the stability. The default
// last weight 0.2 gives a decay of -0.2 and a factor of about 0.6935. That weight must not be
// zero, and _parameters must stay declared first.
Scheduler::Scheduler(Parameters parameters)
    : _parameters(std::move(parameters)),
      _decay(-_parameters.weights[20]),
      _factor(std::pow(0.9, 1.0 / _decay) - 1.0) {}

qint64 Scheduler::elapsedDays(const Card& card, qint64 now) {
  if (!card.lastReview) return 0;
  // Counts whole periods of 24 hours, not calendar days: 47 hours give 1. An answer time before
  // the last review counts as 0.
  return std::max<qint64>(0, (now - *card.lastReview) / kMillisPerDay);
}

double Scheduler::retrievability(const Card& card, qint64 now) const {
  if (!card.lastReview || !card.stability) return 0.0;
  return std::pow(1.0 + _factor * static_cast<double>(elapsedDays(card, now)) / *card.stability, _decay);
}

double Scheduler::initialStability(Rating rating) const {
  return std::max(weight(gradeOf(rating) - 1), kMinimumStability);
}

double Scheduler::initialDifficulty(Rating rating) const {
  // Again leaves exactly weight(4), since exp(0) and the 1.0 cancel; easy gives about 2.48 with
  // the default weights.
  return clampDifficulty(weight(4) - std::exp(weight(5) * (gradeOf(rating) - 1)) + 1.0);
}

double Scheduler::nextDifficulty(double difficulty, Rating rating) const {
  const double delta = -weight(6) * (gradeOf(rating) - 3);
  // Good has a delta of zero. The factor (10 - difficulty) / 9 shrinks the change as difficulty
  // nears 10; the next line then pulls slightly towards the initial difficulty of easy. With
  // default weights, again takes 5 to about 7.30.
  const double damped = difficulty + delta * (10.0 - difficulty) / 9.0;
  const double reverted = weight(7) * initialDifficulty(Rating::easy) + (1.0 - weight(7)) * damped;
  return clampDifficulty(reverted);
}

double Scheduler::shortTermStability(double stability, Rating rating) const {
  double increase = std::exp(weight(17) * (gradeOf(rating) - 3 + weight(18))) * std::pow(stability, -weight(19));
  // Good and easy cannot lower stability on the same day: at stability 10, good computes about
  // 0.92, which is raised to 1.
  if (gradeOf(rating) >= gradeOf(Rating::good)) increase = std::max(increase, 1.0);
  return std::max(stability * increase, kMinimumStability);
}

double Scheduler::recallStability(double difficulty, double stability, double retrievability, Rating rating) const {
  const double hardPenalty = rating == Rating::hard ? weight(15) : 1.0;
  const double easyBonus = rating == Rating::easy ? weight(16) : 1.0;
  // Growth is larger the less likely recall was, and zero at a retrievability of 1.
  const double growth = std::exp(weight(8)) * (11.0 - difficulty) * std::pow(stability, -weight(9)) *
                        (std::exp(weight(10) * (1.0 - retrievability)) - 1.0) * hardPenalty * easyBonus;
  return std::max(stability * (1.0 + growth), kMinimumStability);
}

double Scheduler::forgetStability(double difficulty, double stability, double retrievability) const {
  const double longTerm = weight(11) * std::pow(difficulty, -weight(12)) *
                          (std::pow(stability + 1.0, weight(13)) - 1.0) * std::exp(weight(14) * (1.0 - retrievability));
  // Caps the result after a lapse: with default weights stability 10 falls to at most about 7.78.
  const double shortTerm = stability / std::exp(weight(17) * weight(18));
  return std::max(std::min(longTerm, shortTerm), kMinimumStability);
}

void Scheduler::updateMemory(Card& card, Rating rating, qint64 reviewedAt) const {
  if (!card.stability || !card.difficulty) {
    card.stability = initialStability(rating);
    card.difficulty = initialDifficulty(rating);
    return;
  }
  // The formulas need both values from before this answer; retrievability likewise reads the
  // card's old stability, so it is evaluated before the assignment.
  const double stability = *card.stability;
  const double difficulty = *card.difficulty;
  if (elapsedDays(card, reviewedAt) < 1) {
    card.stability = shortTermStability(stability, rating);
  } else if (rating == Rating::again) {
    card.stability = forgetStability(difficulty, stability, retrievability(card, reviewedAt));
  } else {
    card.stability = recallStability(difficulty, stability, retrievability(card, reviewedAt), rating);
  }
  card.difficulty = nextDifficulty(difficulty, rating);
}

qint64 Scheduler::reviewInterval(double stability) const {
  // Solves the recall curve for the desired retention. At 0.9 the factor cancels and the days
  // equal the stability, so 3.2602 rounds to 3 days.
  const double days = stability / _factor * (std::pow(_parameters.desiredRetention, 1.0 / _decay) - 1.0);
  const double rounded = std::clamp(std::round(days), 1.0, static_cast<double>(_parameters.maximumInterval));
  return static_cast<qint64>(rounded) * kMillisPerDay;
}

// Relies on advanceSteps having ruled out empty lists, easy, and steps with no successor for good.
// Hard on the first of the steps 1 and 10 minutes waits 5.5 minutes; on a lone 10-minute step it
// waits 15.
qint64 Scheduler::stepInterval(const std::vector<qint64>& steps, int step, Rating rating) const {
  if (rating == Rating::again) return steps.front();
  if (rating == Rating::hard && step == 0) {
    return steps.size() == 1 ? steps.front() * 3 / 2 : (steps[0] + steps[1]) / 2;
  }
  if (rating == Rating::hard) return steps[static_cast<std::size_t>(step)];
  return steps[static_cast<std::size_t>(step) + 1];
}

qint64 Scheduler::advanceSteps(Card& card, Rating rating) const {
  const auto toReview = [&] {
    card.state = State::review;
    card.step.reset();
    return reviewInterval(*card.stability);
  };
  if (card.state == State::review) {
    // Without relearning steps a lapsed card stays in review, with an interval from its reduced
    // stability.
    if (rating != Rating::again || _parameters.relearningSteps.empty()) return toReview();
    card.state = State::relearning;
    card.step = 0;
    return _parameters.relearningSteps.front();
  }
  const auto& steps = card.state == State::learning ? _parameters.learningSteps : _parameters.relearningSteps;
  const int step = std::max(card.step.value_or(0), 0);
  const auto stepCount = static_cast<int>(steps.size());
  if (steps.empty()) return toReview();
  // A stored step can lie beyond the list if the configured steps are now fewer; such a card moves
  // to review unless the answer was again.
  if (rating == Rating::easy || (step >= stepCount && rating != Rating::again)) return toReview();
  if (rating == Rating::good && step + 1 >= stepCount) return toReview();
  const qint64 interval = stepInterval(steps, step, rating);
  if (rating == Rating::again) card.step = 0;
  // Hard repeats the step, so card.step stays as it was.
  if (rating == Rating::good) card.step = step + 1;
  return interval;
}

// With the defaults, good on a fresh card sets step 1 and a wait of 10 minutes; a second good that
// day raises stability to about 3.54 and moves the card to review for 4 days.
ReviewOutcome Scheduler::reviewCard(const Card& card, Rating rating, qint64 reviewedAt) const {
  Card next = card;
  updateMemory(next, rating, reviewedAt);
  next.due = reviewedAt + advanceSteps(next, rating);
  next.lastReview = reviewedAt;
  return {next, {.cardId = card.cardId, .rating = rating, .reviewedAt = reviewedAt}};
}

}  // namespace tk::fsrs
