#pragma once

#include <QSet>
#include <QString>
#include <vector>

#include "database/models/review_card.h"
#include "database/models/review_draw_path.h"
#include "database/models/review_object.h"
#include "database/models/review_record.h"

// Every review row of one study card, kept so that deleting the card can
// be undone.
struct StudyCardReviewSnapshot {
  QString studySetId;
  QString studyCardId;
  std::vector<ReviewCard> reviewCards;
  std::vector<ReviewRecord> records;
  std::vector<ReviewDrawPath> drawPaths;
  std::vector<ReviewObject> objects;
  QSet<QString> groupIds;

  static StudyCardReviewSnapshot empty() { return {}; }
  bool isEmpty() const { return reviewCards.empty() && records.empty() && drawPaths.empty() && objects.empty(); }
};
