#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QWindow;

// Pulling a scroll area's content down while it is scrolled to the top asks
// for a refresh once the pull passes `triggerDistance`. Mouse, pen and finger
// all arrive as mouse presses and moves; they are watched at the window, so a
// pull may start on any widget inside the area, and nothing is taken from
// those widgets. A round indicator follows the pull and fills as it nears
// the trigger.
class PullToRefresh : public QObject {
 public:
  static constexpr int triggerDistance = 80;
  static constexpr int indicatorSize = 36;

  PullToRefresh(QScrollArea* area, std::function<void()> onRefresh);
  ~PullToRefresh() override;

  // How far the current pull is, 0 when there is none; at 1 a release refreshes.
  qreal pullFraction() const;
  QWidget* indicator() const { return _indicator; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchWindow();
  bool atTop() const;
  void pressAt(QPointF scenePosition);
  void moveTo(QPointF scenePosition);
  void release();
  void showPull(qreal distance);

  QScrollArea* _area;
  std::function<void()> _onRefresh;
  QWidget* _indicator;
  QPointer<QWindow> _window;
  std::optional<QPointF> _pressedAt;
  qreal _distance = 0;
};
