/*
 * Adds a card to the current review group of its study set, and has the user name a new group when
 * none can be resolved. addAsync gets the group from resolveGroupAsync, then adds the card and
 * reduces the outcome to a Result, which noticeOf turns into text.
 */
#include "pages/review/current_review_group_membership.h"

#include "controllers/review_controller.h"
#include "pages/review/review_group_name_dialog.h"
#include "toolkit/di/container.h"

std::shared_ptr<ReviewController> CurrentReviewGroupMembership::ensureReviewController() {
  auto& container = tk::Container::instance();
  if (container.isRegistered<ReviewController>()) return container.find<ReviewController>();
  return container.put(std::make_shared<ReviewController>(), true);
}

bool CurrentReviewGroupMembership::canAdd(const ReviewController& reviews, const QString& cardId,
                                          const QString& studySetId) {
  const std::optional<QString> group = reviews.getCurrentReviewGroupIdForStudySet(studySetId);
  // Without a current group the answer is yes, because addAsync can then create one.
  return !group || !reviews.hasStudyCardReviewMembershipInGroup(*group, cardId, studySetId);
}

QCoro::Task<CurrentReviewGroupMembership::GroupResolution> CurrentReviewGroupMembership::resolveGroupAsync(
    std::shared_ptr<ReviewController> reviews, QString studySetId, std::function<bool()> stillShown) {
  auto groups = co_await reviews->getReviewGroupsByStudySetAsync(studySetId);
  // Counted before groups is moved away below. With three groups, numbered from 0, a new one gets
  // index 3 and comes last.
  const qint64 sortIndex = qint64(groups.size());
  auto group = co_await reviews->resolveCurrentReviewGroupForStudySetAsync(studySetId, std::move(groups));
  // Asks for a name only while the caller is still shown; the dialog would otherwise appear over
  // something else.
  if (group || !stillShown()) co_return GroupResolution{.group = std::move(group)};
  const QString name = (co_await ReviewGroupNameDialog::askAsync()).value_or(QString()).trimmed();
  // A dismissed dialog and a name of blanks both end up empty here. The result has neither a group
  // nor creationFailed, which addAsync reads as cancelled.
  if (name.isEmpty() || !stillShown()) co_return GroupResolution{};
  group = co_await reviews->createReviewGroupAsync(name, sortIndex, studySetId);
  co_return GroupResolution{.group = group, .creationFailed = !group};
}

QCoro::Task<CurrentReviewGroupMembership::Result> CurrentReviewGroupMembership::addAsync(
    std::shared_ptr<ReviewController> reviews, QString cardId, QString studySetId, std::function<bool()> stillShown) {
  const GroupResolution resolution = co_await resolveGroupAsync(reviews, studySetId, std::move(stillShown));
  if (resolution.creationFailed) co_return Result::groupNotCreated;
  if (!resolution.group) co_return Result::cancelled;
  co_return co_await reviews->addStudyCardToReviewGroupAsync(resolution.group->id, cardId, studySetId)
      ? Result::added
      : Result::failed;
}

std::optional<QString> CurrentReviewGroupMembership::noticeOf(Result result) {
  switch (result) {
    case Result::added: return QStringLiteral("已添加到复习组");
    case Result::failed: return QStringLiteral("添加到复习组失败");
    case Result::groupNotCreated: return QStringLiteral("创建复习组失败");
    // Cancelling was the user's own choice, so it yields no notice.
    case Result::cancelled: break;
  }
  return std::nullopt;
}
