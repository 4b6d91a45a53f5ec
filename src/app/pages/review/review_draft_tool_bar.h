#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "models/review_draft_stroke.h"

class DrawController;
class QToolButton;
class ReviewDraftController;

// The scratch board's floating column of its six tools, the current one
// highlighted and the three pens showing their ink colour. A tap on
// another tool chooses it; a tap on the current one asks for its settings.
class ReviewDraftToolBar : public QWidget {
 public:
  static constexpr int barWidth = 56;

  ReviewDraftToolBar(std::shared_ptr<ReviewDraftController> controller, std::shared_ptr<DrawController> draw,
                     QWidget* parent = nullptr);

  QToolButton* button(ReviewDraftTool tool) const { return _buttons[size_t(tool)]; }
  static QString toolName(ReviewDraftTool tool);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void _handleToolTap(ReviewDraftTool tool);
  void _restyle();

  std::shared_ptr<ReviewDraftController> _controller;
  std::shared_ptr<DrawController> _draw;
  std::vector<QToolButton*> _buttons;
};
