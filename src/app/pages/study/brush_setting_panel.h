#pragma once

#include "controllers/draw_tool_type.h"
#include "pages/study/tool_panel_layout.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class DrawController;
class PathSetting;
class QHBoxLayout;
class ToolPanelHost;

// The setting panel of the fountain pen, the ballpoint pen or the marker:
// the stroke width and the tool's own sliders, its colour palette and the
// pen-box button. Every change goes into the tool's observable settings and
// is stored at once; when the panel belongs to a pen of the pen box the
// change is copied into that pen too, and the button removes the pen
// instead of adding one.
class BrushSettingPanel : public QWidget {
 public:
  static constexpr double estimatedHeight = 240;

  // Opens the panel of tool (a pen tool) in host, closing any open panel.
  // A rightOfAnchor panel gets a pointer arrow back to the anchor.
  static BrushSettingPanel* show(ToolPanelHost& host, std::shared_ptr<DrawController> draw, QPoint globalAnchor,
                                 DrawToolType tool, std::optional<QString> penBoxPenId = std::nullopt,
                                 BrushSettingPanelPlacement placement = BrushSettingPanelPlacement::belowAnchor);

  BrushSettingPanel(ToolPanelHost& host, std::shared_ptr<DrawController> draw, DrawToolType tool,
                    std::optional<QString> penBoxPenId, ToolPanelLayout layout);

 private:
  void _addSliderRows();
  void _rebuildPalette();
  void _tapPaletteSlot(int index);
  void _persist();
  void _pressPenBoxButton();

  ToolPanelHost& _host;
  std::shared_ptr<DrawController> _draw;
  DrawToolType _tool;
  PathSetting& _setting;
  std::optional<QString> _penBoxPenId;
  ToolPanelLayout _layout;
  QHBoxLayout* _palette = nullptr;
};
