#pragma once

#include <QWidget>

#include "database/models/review_card_side.h"

// One side of the current review card on its rounded pane. The previews of
// a card's content are not part of this application yet: the face names
// its side and says that the content cannot be shown.
class ReviewCardFace : public QWidget {
 public:
  static inline const QString unavailableNotice = QStringLiteral("复习内容预览暂不可用");

  explicit ReviewCardFace(QWidget* parent = nullptr);

  void setSide(ReviewCardSide side);
  ReviewCardSide side() const { return _side; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ReviewCardSide _side = ReviewCardSide::question;
};
