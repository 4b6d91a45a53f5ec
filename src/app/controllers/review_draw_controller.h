#pragma once

#include "controllers/review_face_rows.h"
#include "database/models/review_draw_path.h"

// The strokes stored on review card faces, per face.
class ReviewDrawController : public ReviewFaceRows<ReviewDrawPath> {
 public:
  ReviewDrawController();
  std::vector<ReviewDrawPath> getFacePaths(const QString& reviewCardId, ReviewCardSide side) const {
    return rowsOf(reviewCardId, side);
  }
};
