#pragma once

#include "database/models/doc_card.h"
#include "models/doc_card_content_ex.h"
#include "models/study_card_review_snapshot.h"

#include <memory>
#include <optional>
#include <vector>

// One loaded study card. The store changes these objects in place, so a
// holder sees every change, and an id now mapped to another object means
// the card was replaced.
struct DocCardWithDetail {
  DocCard card;
  // In card order: entry i belongs to title line i and content id i.
  std::vector<std::shared_ptr<DocCardContentEx>> contents;
  // Held only while the card is merged into another one, so that undoing
  // the merge brings its review rows back.
  std::optional<StudyCardReviewSnapshot> reviewSnapshot;
};
