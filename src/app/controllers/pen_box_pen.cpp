/*
 * Turns a pen of the pen box into JSON and back, and builds pens from a path setting or from
 * another pen with some values replaced. Enums are stored as their integer values, so reordering
 * the enumerators would change the meaning of stored pens. Reading settles the tool first, because
 * several defaults depend on it.
 */
#include "controllers/pen_box_pen.h"

#include "controllers/draw_settings_json.h"
#include "controllers/path_setting.h"

#include <QUuid>

#include <algorithm>

using namespace draw_settings_json;

tk::Json PenBoxPen::toMap() const {
  return tk::Json{{"id", id.toStdString()},
                  {"toolType", static_cast<int>(toolType)},
                  {"color", color},
                  {"strokeWidth", strokeWidth},
                  {"opacity", opacity},
                  {"penPressureFactor", penPressureFactor},
                  {"penSpeedFactor", penSpeedFactor},
                  {"traceCalmness", traceCalmness},
                  {"brushType", static_cast<int>(brushType)}};
}

PenBoxPen PenBoxPen::fromMap(const tk::Json& map) {
  const auto toolIndex = indexAt(map, "toolType", drawToolTypeCount);
  // Without a usable index the tool is the pen, and that choice also steers the pressure, speed
  // and brush defaults below.
  const DrawToolType tool = toolIndex ? static_cast<DrawToolType>(*toolIndex) : DrawToolType::pen;
  const bool pen = tool == DrawToolType::pen;
  const auto idValue = map.find("id");
  // A missing or null id gets a fresh UUID, so reading such a map twice gives two pens that
  // compare unequal.
  const QString id = idValue == map.end() || idValue->is_null() ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                                 : tk::json::textForm(*idValue);
  const auto brush = indexAt(map, "brushType", brushTypeCount);
  // The values are positional and must follow the field order of the class. A tool other than the
  // pen gets speed factor 0.0 even if the map holds one, and a stored traceCalmness of 1.5 becomes
  // 1.0.
  return PenBoxPen{id,
                   tool,
                   colorOr(map, "color", 0xFF000000),
                   realOr(map, "strokeWidth", 5),
                   integerOr(map, "opacity", 255),
                   realOr(map, "penPressureFactor", pen ? 0.6 : 0.7),
                   pen ? realOr(map, "penSpeedFactor", 0.75) : 0.0,
                   std::clamp(realOr(map, "traceCalmness", 0.4), 0.0, 1.0),
                   brush ? static_cast<EBrushType>(*brush) : brushTypeOfTool(tool)};
}

PenBoxPen PenBoxPen::fromPathSetting(QString id, const PathSetting& setting, DrawToolType tool) {
  return PenBoxPen{std::move(id),
                   tool,
                   setting.color.value(),
                   setting.strokeWidth.value(),
                   setting.opacity.value(),
                   setting.penPressureFactor.value(),
                   setting.penSpeedFactor.value(),
                   setting.traceCalmness.value(),
                   setting.brushType};
}

PenBoxPen PenBoxPen::copyWith(const Changes& changes) const {
  // The id and tool carry over, since Changes has no field for them; an unset optional keeps the
  // current value.
  return PenBoxPen{id,
                   toolType,
                   changes.color.value_or(color),
                   changes.strokeWidth.value_or(strokeWidth),
                   changes.opacity.value_or(opacity),
                   changes.penPressureFactor.value_or(penPressureFactor),
                   changes.penSpeedFactor.value_or(penSpeedFactor),
                   changes.traceCalmness.value_or(traceCalmness),
                   changes.brushType.value_or(brushType)};
}
