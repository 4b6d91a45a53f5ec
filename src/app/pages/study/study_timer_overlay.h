#pragma once

#include "toolkit/rx/subscription.h"

#include <QFrame>
#include <QPointF>

#include <chrono>
#include <functional>
#include <vector>

class QLabel;
class QToolButton;
class StudyTimerController;

// The floating pill of the study timer: start or pause, the time (which
// drags the pill), reset and close. It floats over the page at a place kept
// as fractions of the free room, so it holds its relative place when the
// page is resized. Shown only while the timer is visible.
class StudyTimerOverlay : public QFrame {
 public:
  static constexpr int panelHeight = 38;

  StudyTimerOverlay(QWidget& page, StudyTimerController& controller, std::function<void()> closeAction);

  // The panel's rectangle in a page of that size.
  QRect placeIn(const QSize& page) const;
  // Ends a drag that moved the panel by offset.
  void endDrag(const QSize& page, QPointF offset);
  double horizontalFraction() const { return _horizontalFraction; }
  double verticalFraction() const { return _verticalFraction; }

  static QString _formatDuration(std::chrono::milliseconds duration);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Free room and least corner in a page of that size.
  struct Room {
    int width;
    double x0, y0, fw, fh;
  };
  static Room roomIn(const QSize& page);
  void _rebuild();
  void _place();

  StudyTimerController& _controller;
  QWidget& _page;
  QToolButton* _playPause;
  QLabel* _value;
  double _horizontalFraction = 1;
  double _verticalFraction = 0.16;
  QPointF _dragOffset;
  QPointF _dragStart;
  bool _dragging = false;
  std::vector<tk::Subscription> _subscriptions;
};
