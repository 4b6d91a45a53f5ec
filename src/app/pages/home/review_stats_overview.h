#pragma once

#include <QTimer>
#include <QWidget>

#include <optional>

#include "models/review_stats_summary.h"

class QPainter;

// The statistics section of the review tab: "今日复习成果", "复习负债" and
// "统计概览" as three cards, with the sync warning below them when the
// figures may miss other devices' answers. Before the first summary, while
// one loads, a spinner of the same height stands in.
class ReviewStatsOverview : public QWidget {
 public:
  // The three cards share a row from this section width in the wide layout.
  static constexpr int singleRowFrom = 720;

  enum class Arrangement { oneRow, twoAndOne, stacked };

  ReviewStatsOverview(QWidget* parent = nullptr);

  // A summary, once there is one, stays shown while a newer one loads.
  void showSummary(const std::optional<ReviewStatsSummary>& summary, bool loading);
  void setCompactPage(bool compact);
  bool isLoadingPanel() const { return !_summary && _loading; }
  Arrangement arrangement() const;
  // The ratio times 100, halves away from zero: 0.5 → "50%", 2/3 → "67%".
  static QString percentText(double ratio);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {720, heightForWidth(720)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Placement {
    QRect today, debt, metric, warning;
  };
  Placement _placementFor(int width) const;
  void _fitHeight();
  const ReviewStatsSummary& _shownSummary() const;
  void _paintFrame(QPainter& painter, const QRect& box, char32_t glyph, const QColor& colour,
                   const QString& title) const;
  void _paintToday(QPainter& painter, const QRect& box) const;
  void _paintDebt(QPainter& painter, const QRect& box) const;
  void _paintMetrics(QPainter& painter, const QRect& box) const;
  void _paintWarning(QPainter& painter, const QRect& box) const;
  void _paintSpinner(QPainter& painter) const;

  std::optional<ReviewStatsSummary> _summary;
  ReviewStatsSummary _empty = ReviewStatsSummary::empty(QDateTime::currentDateTime());
  bool _loading = false;
  bool _compactPage = false;
  int _spinnerAngle = 0;
  QTimer _spinner;
};
