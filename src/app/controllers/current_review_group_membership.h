#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

class ReviewController;

// A study card added to the current review group of its study set, as the
// card list and the mind map offer it.
class CurrentReviewGroupMembership {
 public:
  enum class Result { added, failed, noGroup };

  // The registered review controller, else a new one registered for the run.
  static std::shared_ptr<ReviewController> ensureReviewController();
  // True without a current group, else while the card is not in it.
  static bool canAdd(const ReviewController& reviews, const QString& cardId, const QString& studySetId);
  // noGroup when the study set has no review group to add to.
  static QCoro::Task<Result> addAsync(std::shared_ptr<ReviewController> reviews, QString cardId, QString studySetId);
  // What the user is told. Naming a first group has no dialog yet, so a set
  // without groups is told that adding is unavailable.
  static QString noticeOf(Result result);
};
