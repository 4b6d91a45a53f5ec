#pragma once

#include <QString>
#include <QWidget>

#include <memory>

#include "database/models/review_card_side.h"

class ReviewDrawController;
class ReviewObjectController;

// The places of a face's own marks over the face body: each stored stroke
// as a tinted box labelled "笔迹", each text or picture object as an amber
// box with its text or "图片", in the face's own coordinates. It takes no
// input; taps reach the face below.
class ReviewFaceCanvas : public QWidget {
 public:
  explicit ReviewFaceCanvas(QWidget* parent = nullptr);

  // Reads the face again only when the card or the side changed.
  void showFace(const QString& reviewCardId, ReviewCardSide side);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<ReviewDrawController> _reviewDrawController;
  std::shared_ptr<ReviewObjectController> _reviewObjectController;
  QString _reviewCardId;
  ReviewCardSide _side = ReviewCardSide::question;
  bool _loaded = false;
};
