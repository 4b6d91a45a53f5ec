#pragma once

#include <QPoint>
#include <QWidget>

#include "toolkit/rx/rx.h"

#include <functional>
#include <memory>

class DrawController;
class EraserSetting;
class QPushButton;
class ToolPanelHost;
class ToolSliderRow;

// What an eraser panel edits, and how its changes are stored.
struct EraserSettingSource {
  EraserSetting& setting;
  tk::Rx<bool>& autoSwitchToEraser;
  std::function<void(bool)> setAutoSwitchToEraser;
  std::function<void()> save;
};

// The eraser's setting panel: its size, the pressure eraser with its
// sensitivity, the erasing mode and what it erases. Each change is stored
// at once, except the sensitivity, which is stored when its slider is
// released.
class EraserSettingPanel : public QWidget {
 public:
  static constexpr double estimatedHeight = 430;

  // Opens the panel below the anchor in host, closing any open panel.
  static EraserSettingPanel* show(ToolPanelHost& host, std::shared_ptr<DrawController> draw, QPoint globalAnchor);

  EraserSettingPanel(QWidget& context, EraserSettingSource source);

 private:
  QWidget* _buildModeCards(QWidget& context);
  void _refreshModeCards();
  void _save();

  QWidget& _context;
  EraserSettingSource _source;
  ToolSliderRow* _sensitivity = nullptr;
  QPushButton* _partial = nullptr;
  QPushButton* _whole = nullptr;
};
