// Replays the answers of one review card through the app's scheduler and
// prints the state they leave, so that a road can compare what the running
// app stored with what its scheduler gives for the same answers and times:
//   e2e_review_schedule <review settings JSON> <review card id> <difficulty>:<answered at, ms>...
// prints the card's fsrsCardData, nextReviewTime and lastReviewTime (ms),
// separated by "|" as sqlite3 prints a row.
#include "services/review_scheduler.h"

#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: e2e_review_schedule <settings JSON> <review card id> <difficulty>:<ms>...\n", stderr);
    return 2;
  }
  const ReviewSettings settings = ReviewSettings::fromJsonString(QString::fromUtf8(argv[1]));
  ReviewCard card{.id = QString::fromUtf8(argv[2])};
  const ReviewScheduler scheduler;
  for (int index = 3; index < argc; ++index) {
    const QStringList answer = QString::fromUtf8(argv[index]).split(u':');
    bool difficultyRead = false, timeRead = false;
    const int difficulty = answer.value(0).toInt(&difficultyRead);
    const qint64 answeredAt = answer.value(1).toLongLong(&timeRead);
    if (answer.size() != 2 || !difficultyRead || !timeRead || difficulty < 0 || difficulty >= kReviewDifficultyCount) {
      std::fprintf(stderr, "not an answer: %s\n", argv[index]);
      return 2;
    }
    const auto result = scheduler.scheduleReview(static_cast<ReviewDifficulty>(difficulty),
                                                 QDateTime::fromMSecsSinceEpoch(answeredAt, Qt::UTC), card, settings);
    card.lastReviewTime = result.lastReviewTime;
    card.nextReviewTime = result.nextReviewTime;
    card.lastDifficulty = static_cast<ReviewDifficulty>(difficulty);
    card.reviewCount += 1;
    card.fsrsCardData = result.fsrsCardData;
  }
  QTextStream(stdout) << card.fsrsCardData.value_or(QString()) << u'|' << card.nextReviewTime->toMSecsSinceEpoch()
                      << u'|' << card.lastReviewTime->toMSecsSinceEpoch() << u'\n';
  return 0;
}
