/*
 * Supplies the cached stroke rows' reader, which queries a fresh repository on each face load.
 */
#include "controllers/review_draw_controller.h"

#include "database/repos/review_draw_path_repos.h"

ReviewDrawController::ReviewDrawController()
    : ReviewFaceRows([](QString reviewCardId, ReviewCardSide side) {
        return ReviewDrawPathRepos().getByReviewCardIdAsync(std::move(reviewCardId), side);
      }) {}
