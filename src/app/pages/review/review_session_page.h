#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>

#include "database/models/review_card_side.h"
#include "database/models/review_difficulty.h"
#include "pages/review/review_card_face.h"
#include "toolkit/nav/route_settings.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class ReviewCompletionPanel;
class ReviewDraftController;
class ReviewFlipView;
class ReviewSessionController;
class ReviewToolbarPill;

// The screen of "/review/session", opened with a review group: the current
// card's face, which taps uncover tape by tape and turn over with a flip,
// the answer view switch, the scratch board toggle, removal from the group,
// the three ratings and, when the queue is done, the completion panel. It
// holds only the state of the flip; everything else comes from the session
// and scratch-board controllers.
class ReviewSessionPage : public QWidget {
 public:
  static constexpr int flipMillis = 420;
  static constexpr int compactWidthBelow = 600;

  explicit ReviewSessionPage(const tk::RouteSettings& route, QWidget* parent = nullptr);
  ~ReviewSessionPage() override;

  // The width of a single-pane face for a content area x wide.
  static double resolveFaceWidth(double x);

  ReviewSessionController& controller() const { return *_controller; }
  ReviewFlipView* flipView() const { return _flipView; }
  ReviewCardFace* face() const { return _face; }
  ReviewCompletionPanel* completionPanel() const { return _completion; }
  QPushButton* ratingButton(ReviewDifficulty difficulty) const;
  QWidget* ratingBar() const { return _ratingBar; }
  QWidget* answerViewSwitch() const { return _answerSwitch; }
  ReviewToolbarPill* draftToggle() const { return _draftToggle; }
  ReviewToolbarPill* deleteButton() const { return _deleteButton; }
  // The answer view choices, the draft toggle and the delete button.
  std::vector<ReviewToolbarPill*> toolbarPills() const;
  QWidget* boardPane() const { return _boardPane; }
  QWidget* currentBody() const;
  QString headerTitle() const;
  QVariantAnimation& flipAnimation() { return _flipAnimationController; }
  // From the start of a flip's animation until it completes.
  bool isFlipping() const { return _flipTargetSide.has_value(); }
  // The side the page shows now, mid-flip included.
  ReviewCardSide displayedSide() const;
  // The turn of the displayed side, in radians.
  double flipAngle() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _buildCompactHeader();
  QWidget* _buildActiveBody();
  QWidget* _buildTopToolbar();
  QWidget* _buildDifficultyActionBar();
  void _refresh();
  ReviewCardFace::Content _faceContent() const;
  void _layoutToolbar();
  void _layoutContent();
  QCoro::Task<void> _openGroupFromRouteArgumentsAsync(std::any arguments);
  // Registers what the previews' canvases need, when the study set exists.
  QCoro::Task<void> _ensureReviewCanvasControllersAsync(QString studySetId);
  void _handleFaceTap();
  void _playFlip(ReviewCardSide target);
  void _handleFlipAnimationTick(double value);
  void _handleFlipAnimationFinished();
  QCoro::Task<void> _confirmRemoveCurrentCardAsync();

  std::shared_ptr<ReviewSessionController> _controller;
  std::shared_ptr<ReviewDraftController> _draftController;
  QVariantAnimation _flipAnimationController;
  std::optional<ReviewCardSide> _flipDisplaySide;
  std::optional<ReviewCardSide> _flipFromSide;
  std::optional<ReviewCardSide> _flipTargetSide;
  std::optional<QString> _flipCardId;
  bool _flipSideSwitched = false;

  QLabel* _title = nullptr;
  QStackedWidget* _body = nullptr;
  QWidget* _loading = nullptr;
  QWidget* _active = nullptr;
  QWidget* _empty = nullptr;
  QWidget* _idle = nullptr;
  QWidget* _completionScroll = nullptr;
  ReviewCompletionPanel* _completion = nullptr;
  QWidget* _toolbar = nullptr;
  QWidget* _answerSwitch = nullptr;
  std::vector<ReviewToolbarPill*> _answerChoices;
  QWidget* _rightGroup = nullptr;
  ReviewToolbarPill* _draftToggle = nullptr;
  ReviewToolbarPill* _deleteButton = nullptr;
  QWidget* _content = nullptr;
  ReviewFlipView* _flipView = nullptr;
  ReviewCardFace* _face = nullptr;
  QWidget* _boardPane = nullptr;
  QWidget* _ratingBar = nullptr;
  std::vector<QPushButton*> _ratingButtons;
};
