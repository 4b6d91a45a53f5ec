#pragma once

#include <QObject>
#include <QPointF>

#include <optional>

class QAbstractScrollArea;

// Scrolls a scroll area by dragging its content with any pointer: the
// mouse, a pen or an eraser end (whose presses come as mouse presses), a
// finger or a trackpad. The events still reach the content: whoever tells
// taps from drags by the distance moved sees the same press and release.
class DragScroller : public QObject {
 public:
  // A press moving less than this stays a tap.
  static constexpr double slop = 8;

  // Lives as long as the area.
  static DragScroller* attach(QAbstractScrollArea& area);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit DragScroller(QAbstractScrollArea& area);

  QAbstractScrollArea& _area;
  std::optional<QPointF> _pressAt;
  int _valueAtPress = 0;
  bool _dragging = false;
};
