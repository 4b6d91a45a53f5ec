#pragma once

#include "controllers/tool_palette.h"
#include "database/models/e_brush_type.h"
#include "toolkit/json/json.h"
#include "toolkit/rx/rx.h"

#include <QRgb>

class PenBoxPen;

// The settings of one pen tool, observable so that toolbars and panels
// follow every change. The palette always holds the current colour once it
// is saved.
class PathSetting {
 public:
  static constexpr std::size_t paletteSize = 6;
  static const PaletteColors defaultPaletteColors;

  tk::Json toMap();
  void applyFromMap(const tk::Json& map, EBrushType defaultBrush);
  void applyDefaults(EBrushType brush, qint64 opacity, double pressureFactor, double speedFactor, double width);
  void resetPaletteColors(const PaletteColors& colors);
  void ensurePaletteContainsCurrentColor();
  void selectPaletteIndex(int index);
  void replacePaletteColor(int index, QRgb color);
  void applyPenBoxPen(const PenBoxPen& pen);

  tk::Rx<QRgb> color{0xFF000000};
  tk::Rx<double> strokeWidth{0.5};
  tk::Rx<qint64> opacity{255};
  tk::Rx<double> penPressureFactor{0.6};
  tk::Rx<double> penSpeedFactor{0.75};
  tk::Rx<double> traceCalmness{0.4};
  EBrushType brushType = EBrushType::pen;
  tk::Rx<PaletteColors> paletteColors{defaultPaletteColors};
  tk::Rx<int> selectedPaletteIndex{0};

 private:
  ToolPalette _palette{color, paletteColors, selectedPaletteIndex, defaultPaletteColors};
};
