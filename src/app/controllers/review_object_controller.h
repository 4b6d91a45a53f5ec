#pragma once

#include "controllers/review_face_rows.h"
#include "database/models/review_object.h"

// The texts and pictures stored on review card faces, per face.
class ReviewObjectController : public ReviewFaceRows<ReviewObject> {
 public:
  ReviewObjectController();
  std::vector<ReviewObject> getFaceObjects(const QString& reviewCardId, ReviewCardSide side) const {
    return rowsOf(reviewCardId, side);
  }
};
