#pragma once

#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>

#include "controllers/review_session_controller.h"
#include "database/models/review_card_side.h"
#include "services/review_resolved_content.h"

// One side of the current review card on its rounded pane: the question as
// a study-card preview with its tapes covered but for the uncovered layers,
// the answer as its cards, its mind-map context or its place in the
// document, and the card's own marks over it. The page shows a face only
// once the card's content is resolved.
class ReviewFaceCanvas;
class QScrollArea;

class ReviewCardFace : public QWidget {
 public:
  // What the face shows besides its side.
  struct Content {
    std::shared_ptr<const ReviewResolvedContent> resolved;
    std::optional<QString> studySetDir;
    ReviewAnswerViewMode answerMode = ReviewAnswerViewMode::card;
    QHash<QString, int> revealedTapesByContentId;
    int revealedTapeCount = 0;
    bool anyTapeCovered = false;
    bool firstBlockOnly = false;

    bool operator==(const Content&) const = default;
  };

  explicit ReviewCardFace(QWidget* parent = nullptr);

  // The card whose own marks lie over the face.
  void setCard(const QString& reviewCardId);
  void setSide(ReviewCardSide side);
  void setContent(Content content);
  ReviewCardSide side() const { return _side; }
  ReviewFaceCanvas* canvas() const { return _canvas; }
  QWidget* body() const { return _body; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _rebuildBody();
  QWidget* _buildBody();
  QWidget* _buildQuestion();
  QWidget* _buildAnswerCards();
  QScrollArea* _scrolling(QWidget* inner);

  ReviewFaceCanvas* _canvas;
  QWidget* _body = nullptr;
  QString _reviewCardId;
  ReviewCardSide _side = ReviewCardSide::question;
  Content _content;
};
