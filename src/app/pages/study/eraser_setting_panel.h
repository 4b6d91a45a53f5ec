#pragma once

#include <QPoint>
#include <QWidget>

#include <memory>

class DrawController;
class QPushButton;
class ToolPanelHost;
class ToolSliderRow;

// The eraser's setting panel: its size, the pressure eraser with its
// sensitivity, the erasing mode and what it erases. Each change is stored
// at once, except the sensitivity, which is stored when its slider is
// released.
class EraserSettingPanel : public QWidget {
 public:
  static constexpr double estimatedHeight = 430;

  // Opens the panel below the anchor in host, closing any open panel.
  static EraserSettingPanel* show(ToolPanelHost& host, std::shared_ptr<DrawController> draw, QPoint globalAnchor);

  EraserSettingPanel(QWidget& context, std::shared_ptr<DrawController> draw);

 private:
  QWidget* _buildModeCards(QWidget& context);
  void _refreshModeCards();
  void _save();

  QWidget& _context;
  std::shared_ptr<DrawController> _draw;
  ToolSliderRow* _sensitivity = nullptr;
  QPushButton* _partial = nullptr;
  QPushButton* _whole = nullptr;
};
