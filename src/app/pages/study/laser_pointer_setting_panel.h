#pragma once

#include "pages/study/tool_panel_layout.h"

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>

class LaserPointerController;
class ToolPanelHost;

// The laser pointer's setting panel: the cursor shape (line or dot), the
// width, how long a trace lasts and the colour palette. Every control
// writes through the controller; the sliders store only when released.
class LaserPointerSettingPanel : public QWidget {
 public:
  static constexpr double nominalHeight = 300;

  static void show(ToolPanelHost& host, QPoint anchor, std::shared_ptr<LaserPointerController> laser);

  // Whole millimetres, and seconds with one decimal.
  static QString widthText(double millimetres);
  static QString durationText(double seconds);

  // The host's context gives the accent colour, taken once.
  LaserPointerSettingPanel(ToolPanelHost& host, ToolPanelLayout layout, std::shared_ptr<LaserPointerController> laser,
                           QWidget* parent = nullptr);

 private:
  QWidget* _buildModeCards();
  QWidget* _buildSliders();
  QWidget* _buildPalette(ToolPanelHost& host, ToolPanelLayout layout);

  std::shared_ptr<LaserPointerController> _laser;
  QColor _accent;
};
