#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "models/review_draft_stroke.h"

class DrawController;
class LassoController;
class QToolButton;
class ReviewDraftController;
class ToolPanelHost;

// The scratch board's floating column of its six tools, the current one
// highlighted and the three pens showing their ink colour. A tap on
// another tool chooses it and closes an open settings panel; a tap on the
// current one opens its settings panel (the pens', the eraser's or the
// lasso's, the same panels as on the documents), and the next tap closes
// it. The pan tool has none.
class ReviewDraftToolBar : public QWidget {
 public:
  static constexpr int barWidth = 56;
  static constexpr int highlightMillis = 180;

  ReviewDraftToolBar(std::shared_ptr<ReviewDraftController> controller, std::shared_ptr<DrawController> draw,
                     std::shared_ptr<LassoController> lasso, QWidget* parent = nullptr);
  ~ReviewDraftToolBar() override;

  QToolButton* button(ReviewDraftTool tool) const { return _buttons[size_t(tool)]; }
  // The panel open now, or null.
  QWidget* openSettingPanel() const;
  static QString toolName(ReviewDraftTool tool);
  // How far the tool's button shows the highlight: 0 not, 1 fully; between
  // while the change of tool eases.
  double highlightOf(ReviewDraftTool tool) const { return _highlight[size_t(tool)]; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void _handleToolTap(ReviewDraftTool tool);
  void _showToolSetting(ReviewDraftTool tool);
  void _hideToolSetting();
  void _restyle();
  void _easeHighlight();

  std::shared_ptr<ReviewDraftController> _controller;
  std::shared_ptr<DrawController> _draw;
  std::shared_ptr<LassoController> _lasso;
  std::vector<QToolButton*> _buttons;
  std::vector<double> _highlight;
  std::vector<double> _highlightFrom;
  QVariantAnimation _highlightAnimation;
  std::unique_ptr<ToolPanelHost> _panels;
  std::optional<ReviewDraftTool> _openTool;
};
