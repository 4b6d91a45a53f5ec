#pragma once

#include "models/draw_tool_type.h"
#include "toolkit/json/json.h"

#include <QRgb>
#include <QString>

#include <optional>

class PathSetting;

// A pen saved in the pen box. Treated as immutable: changes make a copy.
class PenBoxPen {
 public:
  struct Changes {
    std::optional<double> strokeWidth;
    std::optional<QRgb> color;
    std::optional<qint64> opacity;
    std::optional<double> penPressureFactor;
    std::optional<double> penSpeedFactor;
    std::optional<double> traceCalmness;
    std::optional<EBrushType> brushType;
  };

  tk::Json toMap() const;
  // Raises tk::JsonError for values of the wrong JSON type.
  static PenBoxPen fromMap(const tk::Json& map);
  static PenBoxPen fromPathSetting(QString id, const PathSetting& setting, DrawToolType tool);
  PenBoxPen copyWith(const Changes& changes) const;
  friend bool operator==(const PenBoxPen&, const PenBoxPen&) = default;

  QString id;
  DrawToolType toolType;
  QRgb color;
  double strokeWidth;
  qint64 opacity;
  double penPressureFactor;
  double penSpeedFactor;
  double traceCalmness;
  EBrushType brushType;
};
