#pragma once

#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/review_session_summary.h"
#include "models/review_stats_summary.h"

class ReviewController;

// What the session page shows once a round has no card left: the finished
// badge, the round's answers by rating, the earliest next review, the
// mastery boost with its ring, a word of encouragement, the actions and the
// day's running totals, which follow the review statistics while shown.
// Laid out at a design width of 700 and scaled uniformly into at most 490.
class ReviewCompletionPanel : public QWidget {
 public:
  static constexpr double designWidth = 700;
  static constexpr double shownWidth = 490;

  struct Actions {
    std::function<void()> finish;
    std::function<void()> restartAll;
    std::function<void()> reviewHard;
  };
  // One figure of the round or of the day.
  struct StatData {
    QString label;
    QString value;
    QString unit;
    QColor colour;
    char32_t glyph = 0;
    QString caption;
  };

  // Without a review controller the day figures fall back to the round's.
  ReviewCompletionPanel(std::shared_ptr<ReviewController> reviewController, Actions actions,
                        QWidget* parent = nullptr);

  // The round as the page has it now.
  void showRound(const ReviewSessionSummary& summary, bool showHardCardsAction);

  static QString subtitle(const ReviewSessionSummary& summary);
  static std::vector<StatData> roundFigures(const ReviewSessionSummary& summary);
  static std::vector<StatData> dayFigures(const ReviewSessionSummary& summary,
                                          const std::optional<ReviewStatsSummary>& day);
  static QString nextReviewTitle(const std::optional<QDateTime>& time, const QDateTime& now);
  // 今天 09:05, 明天 00:05 or 03-07 18:30, by calendar days in local time.
  static QString formatFriendlyDateTime(const QDateTime& time, const QDateTime& now);
  // 0 for an empty round, else 1 to 10; hard answers add nothing.
  static int masteryBoost(const ReviewSessionSummary& summary);

  QStringList actionLabels() const;
  // Where an action's button lies in the panel's coordinates.
  QRect actionRect(const QString& label) const;
  double scale() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {int(shownWidth), heightForWidth(int(shownWidth))}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  struct ActionButton {
    QString label;
    char32_t glyph;
    bool filled;
    std::function<void()> run;
    QRectF box;
  };
  std::vector<ActionButton> _actionButtons() const;
  QTransform _designToWidget() const;
  QColor _completionPrimaryText() const;
  QColor _completionSecondaryText() const;
  QColor _completionSurface() const;
  QColor _completionBorder() const;
  void _paintHero(QPainter& painter) const;
  void _paintRoundFigures(QPainter& painter) const;
  void _paintNextReviewHint(QPainter& painter) const;
  void _paintEncouragement(QPainter& painter) const;
  void _paintActions(QPainter& painter) const;
  void _paintDayFigures(QPainter& painter) const;
  void _paintFigureTile(QPainter& painter, const QRectF& box, const StatData& figure, bool withIcon) const;

  std::shared_ptr<ReviewController> _reviewController;
  Actions _actions;
  ReviewSessionSummary _summary;
  bool _showHardCardsAction = false;
};
