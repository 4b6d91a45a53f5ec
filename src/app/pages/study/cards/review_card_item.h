#pragma once

#include "database/models/review_card.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DocCardTile;
struct DocCardWithDetail;
class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

// One review card in the review list: the tile of its study card, or the
// missing-card row when the study card is gone or empty, inside the
// handling of presses. A press released within the hold time is a tap; a
// press held longer starts a vertical drag whose image follows the
// pointer while the item itself stands as a faint placeholder.
class ReviewCardItem : public QWidget {
 public:
  static constexpr int holdMs = 180;
  static constexpr double draggingOpacity = 0.82;
  static constexpr double placeholderOpacity = 0.24;
  static constexpr double dragImageOpacity = 0.94;

  struct Handlers {
    std::function<void(ReviewCardItem&)> onTap;
    std::function<void(const QString& reviewCardId)> onDragStart;
    std::function<void(QPoint globalPointer)> onDragMove;
    std::function<void(const QString& reviewCardId)> onDragEnd;
  };

  ReviewCardItem(QWidget* parent, ReviewCard card, std::shared_ptr<DocCardWithDetail> studyCard,
                 std::optional<QString> studySetDirectory, Handlers handlers);
  ~ReviewCardItem() override;

  const ReviewCard& card() const { return _card; }
  const std::shared_ptr<DocCardWithDetail>& studyCard() const { return _studyCard; }
  bool isMissing() const { return _tile == nullptr; }
  DocCardTile* tile() const { return _tile; }
  // The muted look, which takes no taps.
  void setDragging(bool dragging);
  bool isDragging() const { return _dragging; }
  bool isPlaceholder() const { return _dragImage != nullptr; }
  // Ends a drag as if released.
  void cancelDrag();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void _startDrag();
  void _endDrag();
  void _fadeTo(double opacity);

  ReviewCard _card;
  std::shared_ptr<DocCardWithDetail> _studyCard;
  Handlers _handlers;
  DocCardTile* _tile = nullptr;
  bool _dragging = false;
  QGraphicsOpacityEffect* _opacity;
  QPropertyAnimation* _fade;
  QTimer _hold;
  std::optional<QPoint> _pressAt;
  QPoint _imageAtPress;
  QPointer<QLabel> _dragImage;
};
