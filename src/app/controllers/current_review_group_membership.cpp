/*
 * Decides whether a card can join the current review group of its study set, and adds it. canAdd
 * answers at once from the controller, while addAsync fetches the groups and resolves the current
 * one itself, so it does not rely on an earlier canAdd. noticeOf turns its result into the text
 * for the user.
 */
#include "controllers/current_review_group_membership.h"

#include "controllers/review_controller.h"
#include "toolkit/di/container.h"

std::shared_ptr<ReviewController> CurrentReviewGroupMembership::ensureReviewController() {
  auto& container = tk::Container::instance();
  if (container.isRegistered<ReviewController>()) return container.find<ReviewController>();
  return container.put(std::make_shared<ReviewController>(), true);
}

bool CurrentReviewGroupMembership::canAdd(const ReviewController& reviews, const QString& cardId,
                                          const QString& studySetId) {
  const std::optional<QString> group = reviews.getCurrentReviewGroupIdForStudySet(studySetId);
  // Without a group the answer is true, so the action stays on offer and addAsync can end in
  // noGroup.
  return !group || !reviews.hasStudyCardReviewMembershipInGroup(*group, cardId, studySetId);
}

QCoro::Task<CurrentReviewGroupMembership::Result> CurrentReviewGroupMembership::addAsync(
    std::shared_ptr<ReviewController> reviews, QString cardId, QString studySetId) {
  auto groups = co_await reviews->getReviewGroupsByStudySetAsync(studySetId);
  const auto group = co_await reviews->resolveCurrentReviewGroupForStudySetAsync(studySetId, std::move(groups));
  if (!group) co_return Result::noGroup;
  // co_await binds tighter than the conditional, so the awaited bool picks the result.
  co_return co_await reviews->addStudyCardToReviewGroupAsync(group->id, cardId, studySetId) ? Result::added
                                                                                          : Result::failed;
}

QString CurrentReviewGroupMembership::noticeOf(Result result) {
  switch (result) {
    case Result::added: return QStringLiteral("已添加到复习组");
    case Result::failed: return QStringLiteral("添加到复习组失败");
    case Result::noGroup: break;
  }
  return QStringLiteral("该功能暂不可用");
}
