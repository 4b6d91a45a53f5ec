#pragma once

#include "models/draw_tool_type.h"
#include "pages/study/tool_panel_layout.h"

#include <QPoint>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DrawController;
class PathSetting;
class QHBoxLayout;
class ToolPanelHost;
enum class PaletteColorPickerPlacement;

// What a brush panel edits, and how its changes are stored.
struct BrushSettingSource {
  PathSetting& setting;
  std::function<void()> persist;
  std::function<void(int slot)> selectSlot;
  std::function<void(int slot, QRgb color)> replaceSlot;
  // The pen-box button's action and label; none shows no button.
  std::function<void()> penBoxAction;
  bool inPenBox = false;
  PaletteColorPickerPlacement pickerPlacement;
};

// The setting panel of the fountain pen, the ballpoint pen or the marker:
// the stroke width and the tool's own sliders, its colour palette and, in
// the document view, the pen-box button. Every change goes into the tool's
// observable settings and is stored at once; when the panel belongs to a
// pen of the pen box the change is copied into that pen too, and the
// button removes the pen instead of adding one.
class BrushSettingPanel : public QWidget {
 public:
  static constexpr double estimatedHeight = 240;

  // Opens the panel of tool (a pen tool) in host, closing any open panel.
  // A rightOfAnchor panel gets a pointer arrow back to the anchor.
  static BrushSettingPanel* show(ToolPanelHost& host, std::shared_ptr<DrawController> draw, QPoint globalAnchor,
                                 DrawToolType tool, std::optional<QString> penBoxPenId = std::nullopt,
                                 BrushSettingPanelPlacement placement = BrushSettingPanelPlacement::belowAnchor);

  BrushSettingPanel(ToolPanelHost& host, BrushSettingSource source, DrawToolType tool, ToolPanelLayout layout);

 private:
  void _addSliderRows();
  void _rebuildPalette();
  void _tapPaletteSlot(int index);
  void _persist();

  ToolPanelHost& _host;
  BrushSettingSource _source;
  DrawToolType _tool;
  PathSetting& _setting;
  ToolPanelLayout _layout;
  QHBoxLayout* _palette = nullptr;
};
