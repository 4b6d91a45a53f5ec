#pragma once

#include "database/models/review_card_group.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ReviewController;

// A study card added to the current review group of its study set, as the
// card list and the mind map offer it. A set without groups first has the
// user name one, which becomes current.
class CurrentReviewGroupMembership {
 public:
  enum class Result { added, failed, groupNotCreated, cancelled };

  struct GroupResolution {
    std::optional<ReviewCardGroup> group;
    // The user named a group and storing it failed.
    bool creationFailed = false;
  };

  // The registered review controller, else a new one registered for the run.
  static std::shared_ptr<ReviewController> ensureReviewController();
  // True without a current group, else while the card is not in it.
  static bool canAdd(const ReviewController& reviews, const QString& cardId, const QString& studySetId);
  // The current group of the set, or the one the user names now. No group
  // when the asking view is gone (`stillShown` false), or the name was
  // cancelled or blank.
  static QCoro::Task<GroupResolution> resolveGroupAsync(std::shared_ptr<ReviewController> reviews, QString studySetId,
                                                        std::function<bool()> stillShown);
  static QCoro::Task<Result> addAsync(std::shared_ptr<ReviewController> reviews, QString cardId, QString studySetId,
                                      std::function<bool()> stillShown);
  // What the user is told; nothing after a cancelled name.
  static std::optional<QString> noticeOf(Result result);
};
