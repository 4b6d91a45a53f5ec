#pragma once

#include "pages/draw_demo/eraser_mode.h"
#include "pages/draw_demo/tool_type.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QHBoxLayout;

namespace draw_demo {

class DrawingPageState;
class OpacityControl;

// The row along the bottom of the drawing board: the tools, the colour
// palette and the controls of the current tool; it scrolls sideways when it
// does not fit.
class DrawingToolBar : public QWidget {
 public:
  struct Actions {
    std::function<void(ToolType)> chooseTool;
    std::function<void(QRgb)> chooseColor;
    std::function<void(EraserMode)> chooseEraserMode;
    std::function<void(int)> chooseOpacity;
  };

  static const std::vector<QRgb>& paletteColors();

  explicit DrawingToolBar(Actions actions, QWidget* parent = nullptr);

  // Shows the state's tool, colour and the controls that belong to the tool.
  void rebuild(const DrawingPageState& state);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _addToolButtons(QHBoxLayout& row);
  void _addPalette(QHBoxLayout& row);
  void _addToolControls(QHBoxLayout& row);

  Actions _actions;
  std::vector<QAbstractButton*> _toolButtons;
  std::vector<QAbstractButton*> _colorDiscs;
  QWidget* _eraserControl = nullptr;
  QCheckBox* _partialSwitch = nullptr;
  std::vector<OpacityControl*> _opacityControls;
};

}  // namespace draw_demo
