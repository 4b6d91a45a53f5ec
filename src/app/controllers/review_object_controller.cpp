/*
 * Supplies the cached object rows' reader, which queries a fresh repository on each face load.
 */
#include "controllers/review_object_controller.h"

#include "database/repos/review_object_repos.h"

ReviewObjectController::ReviewObjectController()
    : ReviewFaceRows([](QString reviewCardId, ReviewCardSide side) {
        return ReviewObjectRepos().getByReviewCardIdAsync(std::move(reviewCardId), side);
      }) {}
