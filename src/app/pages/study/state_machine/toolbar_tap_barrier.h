#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

// Taps anywhere in a window outside one widget, seen without taking them:
// the press and release still reach what lies under them. Only the window
// it watches counts, so a dialog opened over it taps nothing here. A
// barrier that fires on the press alone does not wait for the release.
class ToolbarTapBarrier : public QObject {
 public:
  // A press and release this far apart, or farther, are a drag.
  static constexpr double tapSlop = 10;
  enum class Trigger { tap, press };

  ToolbarTapBarrier(QWidget& spared, std::function<void()> onTap, Trigger trigger = Trigger::tap);
  ~ToolbarTapBarrier() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool _isOutsideSpared(const QWidget& receiver, QPointF global) const;
  void _fire();

  QPointer<QWidget> _spared;
  std::function<void()> _onTap;
  Trigger _trigger;
  std::optional<QPointF> _press;
  quint64 _pressTimestamp = 0;
};
