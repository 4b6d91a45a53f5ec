#pragma once

#include "database/models/infinite_canvas_background_style.h"
#include "toolkit/rx/subscription.h"

#include <QToolButton>

#include <vector>

class QMenu;

// The toolbar's last button while the active document is an infinite
// canvas: a menu of the three canvas backgrounds, the current one checked.
// It takes no space for other documents.
class CanvasBackgroundButton : public QToolButton {
 public:
  explicit CanvasBackgroundButton(QWidget* parent);

  // The menu as of now; null when the active document is no canvas.
  QMenu* buildMenu();
  void choose(InfiniteCanvasBackgroundStyle style);
  void refresh();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  std::vector<tk::Subscription> _subscriptions;
};
