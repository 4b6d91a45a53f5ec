#pragma once

#include "toolkit/rx/subscription.h"

#include <QWidget>

#include <functional>
#include <memory>

class RealtimeBeautifyController;
class QToolButton;

// The tool-bar switch of realtime beautification, 44 x 32: a magic wand,
// lit with a dot while it is on. Only while it is on, a small arrow on its
// lower right corner opens the settings panel.
class RealtimeBeautifyToolbarEntry : public QWidget {
 public:
  struct Actions {
    std::function<void()> togglePanel;
    std::function<void()> hidePanel;
    std::function<void(const QString&)> showMessage;
  };

  // Without a controller a tap says the feature is not there.
  RealtimeBeautifyToolbarEntry(QWidget* parent, std::shared_ptr<RealtimeBeautifyController> controller,
                               Actions actions);

  static const QString unavailable;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool _isOn() const;
  void _refresh();

  std::shared_ptr<RealtimeBeautifyController> _controller;
  Actions _actions;
  QToolButton* _arrow;
  tk::Subscription _enabled;
};
