/*
 * Stores a background board as a row, reads it back and answers geometry questions about it. The
 * four edge values are the only geometry kept; the rectangle is built from them on each call.
 * Selection is left out of the row, so a board that was read starts unselected.
 */
#include "database/models/mind_map_background_board.h"

#include "database/models/mind_map_box.h"
#include "database/models/record_values.h"

tk::Json MindMapBackgroundBoard::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["mindMapId"] = mindMapId.toStdString();
  map["left"] = left;
  map["top"] = top;
  map["width"] = width;
  map["height"] = height;
  map["fillColor"] = fillColor;
  // Without a border the key is still written, as JSON null, which fromMap reads back as none.
  map["borderColor"] = borderColor ? tk::Json(*borderColor) : tk::Json();
  map["sortIndex"] = sortIndex;
  map["creationTime"] = RecordValues::millis(creationTime);
  map["coordinateUnitVersion"] = coordinateUnitVersion;
  return map;
}

// Colours are cut to 32 bits. A row without a unit version gets 0, while a new board starts at 1,
// which keeps the two apart.
MindMapBackgroundBoard MindMapBackgroundBoard::fromMap(const tk::Json& map) {
  using namespace tk::json;
  const bool hasBorder = !RecordValues::isAbsentOrNull(map, "borderColor");
  return MindMapBackgroundBoard{
      .id = textAt(map, "id"),
      .studySetId = textAt(map, "studySetId"),
      .mindMapId = textAt(map, "mindMapId"),
      .left = realAt(map, "left"),
      .top = realAt(map, "top"),
      .width = realAt(map, "width"),
      .height = realAt(map, "height"),
      .fillColor = static_cast<quint32>(RecordValues::truncatedAt(map, "fillColor")),
      .borderColor = hasBorder ? std::optional(static_cast<quint32>(RecordValues::truncatedAt(map, "borderColor")))
                               : std::nullopt,
      .sortIndex = RecordValues::truncatedAt(map, "sortIndex"),
      .creationTime = RecordValues::truncatedTimeAt(map, "creationTime"),
      .coordinateUnitVersion = RecordValues::truncatedOr(map, "coordinateUnitVersion", 0)};
}

QRectF MindMapBackgroundBoard::rect() const { return MindMapBox::rectOf(left, top, width, height); }

// With left 10 and width 20, x = 10 is inside and x = 30 is not.
bool MindMapBackgroundBoard::contains(const QPointF& point) const { return MindMapBox::contains(rect(), point); }

void MindMapBackgroundBoard::setRect(const QRectF& newRect) {
  left = newRect.left();
  top = newRect.top();
  width = newRect.width();
  height = newRect.height();
}
