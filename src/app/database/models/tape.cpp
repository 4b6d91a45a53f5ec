/*
 * Maps a strip of tape to and from its row, makes changed copies and tests whether a point hits
 * it. Loading passes a gate on units and coordinate space before the fields are read, because
 * width means nothing without them. The hit test relies on coordinateWidth to bring the width into
 * the units of the end points.
 */
#include "database/models/tape.h"

#include "database/models/e_position_type.h"
#include "database/models/record_values.h"
#include "base/format_error.h"

#include <cmath>

namespace {

// Bounds the stored style index, so it has to grow with ETextureStyle.
constexpr int kTextureStyleCount = 5;

// Passes rows with unitVersion 1 and coordinate space 0 or 2. The fallbacks 0 and -1 lie outside
// these, so a row missing either value is refused with FormatError, as is one with version 1 and
// space 1.
void requireMigratedUnits(const tk::Json& map) {
  const qint64 unitVersion = RecordValues::integerOr(map, "unitVersion", 0);
  const qint64 space = RecordValues::integerOr(map, "coordinateSpace", -1);
  if (unitVersion == 1 && (space == 0 || space == 2)) return;
  const QString id = RecordValues::textFormAt(map, "id");
  throw FormatError(QStringLiteral("胶带 ") + id + QStringLiteral(" 的尺寸单位或坐标空间尚未迁移，拒绝按错误宽度加载"));
}

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

}  // namespace

tk::Json Tape::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["filePathName"] = filePathName.toStdString();
  map["layerId"] = layerId.toStdString();
  map["pageNumber"] = pageNumber;
  map["style"] = RecordValues::index(style);
  map["color"] = RecordValues::color(color);
  map["width"] = width;
  map["coordinateSpace"] = positionTypeToStorage(coordinateSpace);
  map["unitVersion"] = unitVersion;
  map["coordinateUnitVersion"] = coordinateUnitVersion;
  map["startX"] = start.x();
  map["startY"] = start.y();
  map["endX"] = end.x();
  map["endY"] = end.y();
  map["isVisual"] = RecordValues::flag(isVisual);
  map["creationTime"] = RecordValues::millis(creationTime);
  map["lastUpdateTime"] = RecordValues::millis(lastUpdateTime);
  return map;
}

Tape Tape::fromMap(const tk::Json& map) {
  // Must come first, so that a row in old units is reported as such and not by whichever field
  // fails to read.
  requireMigratedUnits(map);
  // The stored unitVersion is not copied, as the gate has let through 1 alone. An absent style
  // becomes type1, and an isVisual integer other than 1 reads as false.
  return {
      .id = tk::json::textAt(map, "id"),
      .studySetId = tk::json::textAt(map, "studySetId"),
      .filePathName = tk::json::textAt(map, "filePathName"),
      .layerId = tk::json::textAt(map, "layerId"),
      .pageNumber = tk::json::integerAt(map, "pageNumber"),
      .style = RecordValues::optionalIndexAt<ETextureStyle>(map, "style", kTextureStyleCount)
                   .value_or(ETextureStyle::type1),
      .color = RecordValues::colorAt(map, "color"),
      .width = tk::json::realAt(map, "width"),
      .coordinateSpace = parsePositionType(map.at("coordinateSpace")),
      .coordinateUnitVersion = RecordValues::truncatedOr(map, "coordinateUnitVersion", 0),
      .start = {tk::json::realAt(map, "startX"), tk::json::realAt(map, "startY")},
      .end = {tk::json::realAt(map, "endX"), tk::json::realAt(map, "endY")},
      .creationTime = RecordValues::timeAt(map, "creationTime"),
      .lastUpdateTime = RecordValues::timeAt(map, "lastUpdateTime"),
      .isVisual = tk::json::integerAt(map, "isVisual") == 1,
  };
}

// Style, colour and both unit versions have no change here and carry over. A new coordinateSpace
// does not convert width or the end points, so the caller passes matching values.
Tape Tape::copyWith(const Changes& changes) const {
  Tape copy = *this;
  copy.id = changes.id.value_or(id);
  copy.studySetId = changes.studySetId.value_or(studySetId);
  copy.filePathName = changes.filePathName.value_or(filePathName);
  copy.layerId = changes.layerId.value_or(layerId);
  copy.pageNumber = changes.pageNumber.value_or(pageNumber);
  copy.start = changes.start.value_or(start);
  copy.end = changes.end.value_or(end);
  copy.width = changes.width.value_or(width);
  copy.coordinateSpace = changes.coordinateSpace.value_or(coordinateSpace);
  copy.isVisual = changes.isVisual.value_or(isVisual);
  copy.creationTime = changes.creationTime.value_or(creationTime);
  copy.lastUpdateTime = changes.lastUpdateTime.value_or(lastUpdateTime);
  return copy;
}

// Width is in millimetres, while PDF page coordinates are in points, 72 to the inch of 25.4 mm: a
// width of 25.4 gives 72 on a PDF page and stays 25.4 elsewhere.
double Tape::coordinateWidth() const {
  return coordinateSpace == EPositionType::pdfPage ? width * 72.0 / 25.4 : width;
}

// Projects the point onto the line from start to end and compares its distance from that line with
// half the width.
bool Tape::isPerpendicularAndWithinDistance(QPointF point) const {
  const double w = coordinateWidth();
  const QPointF d = end - start;
  const double lengthSquared = QPointF::dotProduct(d, d);
  // A tape whose ends coincide is hit within its whole width.
  if (lengthSquared == 0) return distance(point, start) <= w;
  // The share of the way from start to end at which the point projects. From (0, 0) to (10, 0),
  // the point (4, 1) gives 40 / 100 = 0.4, so its foot is (4, 0) at distance 1, a hit from width 2
  // upwards.
  const double t = QPointF::dotProduct(point - start, d) / lengthSquared;
  // Beyond either end there is no hit, however close the point is, so the ends are cut square and
  // not rounded.
  if (t < 0 || t > 1) return false;
  return distance(point, start + t * d) <= w / 2;
}
