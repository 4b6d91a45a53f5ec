#pragma once

#include <QPoint>
#include <QWidget>

#include <memory>

class AutoExtractStyleController;
class ToolPanelHost;

// The extraction tool's setting panel: the display style new text extracts
// take and the one new rectangle extracts take, each chosen from three
// tiles. A tap stores the style through the controller, which saves only a
// change; the rows follow the defaults.
class AutoExtractSettingPanel : public QWidget {
 public:
  static constexpr double nominalHeight = 300;
  static constexpr QRgb previewColor = 0xFF4F6BED;

  static void show(ToolPanelHost& host, QPoint anchor, std::shared_ptr<AutoExtractStyleController> styles);

  explicit AutoExtractSettingPanel(std::shared_ptr<AutoExtractStyleController> styles, QWidget* parent = nullptr);

 private:
  std::shared_ptr<AutoExtractStyleController> _styles;
};
