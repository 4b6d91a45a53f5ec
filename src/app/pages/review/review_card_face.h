#pragma once

#include <QWidget>

#include "database/models/review_card_side.h"

// One side of the current review card on its rounded pane. The previews of
// a card's content are not part of this application yet: the face names
// its side and says that the content cannot be shown.
class ReviewFaceCanvas;

class ReviewCardFace : public QWidget {
 public:
  static inline const QString unavailableNotice = QStringLiteral("复习内容预览暂不可用");

  explicit ReviewCardFace(QWidget* parent = nullptr);

  // The card whose own marks lie over the face.
  void setCard(const QString& reviewCardId);
  void setSide(ReviewCardSide side);
  ReviewCardSide side() const { return _side; }
  ReviewFaceCanvas* canvas() const { return _canvas; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ReviewFaceCanvas* _canvas;
  QString _reviewCardId;
  ReviewCardSide _side = ReviewCardSide::question;
};
