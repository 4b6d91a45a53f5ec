#include "database/models/draw_path.h"

#include "database/models/e_position_type.h"
#include "database/models/record_values.h"
#include "folira/drawpath/draw_point_text.h"
#include "folira/drawpath/fountain_stroke_geometry.h"
#include "utils/format_error.h"

#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

void requireMillimetreWidths(const tk::Json& map) {
  if (RecordValues::integerOr(map, "unitVersion", 0) == DrawPath::unitVersion) return;
  const QString id = RecordValues::textFormAt(map, "id");
  throw FormatError(QStringLiteral("笔迹 ") + id + QStringLiteral(" 的尺寸单位尚未迁移，拒绝按错误宽度加载"));
}

const std::string* pointsTextOf(const tk::Json& map) {
  auto it = map.find("points");
  return it != map.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

static_assert(sizeof(StrokePoint) == sizeof(DrawPoint) && offsetof(StrokePoint, x) == offsetof(DrawPoint, x) &&
              offsetof(StrokePoint, y) == offsetof(DrawPoint, y) &&
              offsetof(StrokePoint, pressure) == offsetof(DrawPoint, pressure));

// Bit for bit, so that a point holding NaN still matches its own list.
bool listHolds(const StrokePointList& list, const std::vector<DrawPoint>& points) {
  return list.size() == points.size() &&
         (points.empty() || std::memcmp(list.points().data(), points.data(), points.size() * sizeof(DrawPoint)) == 0);
}

std::shared_ptr<const StrokePointList> listOf(const std::vector<DrawPoint>& points) {
  std::vector<StrokePoint> samples;
  samples.reserve(points.size());
  for (const DrawPoint& point : points) samples.push_back({point.x, point.y, point.pressure});
  return StrokePointList::make(std::move(samples));
}

}  // namespace

DrawPath::DrawPath(Init init)
    : id(std::move(init.id)),
      studySetId(std::move(init.studySetId)),
      filePathName(std::move(init.filePathName)),
      layerId(std::move(init.layerId)),
      pageNumber(init.pageNumber),
      brushType(init.brushType),
      pathType(init.pathType),
      color(init.color),
      baseStrokeWidth(init.baseStrokeWidth),
      coordinateUnitVersion(init.coordinateUnitVersion),
      opacity(init.opacity),
      strokeAlgorithmVersion(init.strokeAlgorithmVersion),
      traceCalmness(init.traceCalmness),
      points(std::move(init.points)),
      positionType(init.positionType),
      offsetXOfPage(init.offsetXOfPage),
      offsetYOfPage(init.offsetYOfPage),
      width(init.width),
      height(init.height),
      creationTime(std::move(init.creationTime)),
      lastUpdateTime(std::move(init.lastUpdateTime)),
      visable(init.visable) {}

tk::Json DrawPath::toMap(bool includePoints) const {
  tk::Json map;
  map["strokeAlgorithmVersion"] = strokeAlgorithmVersion;
  map["traceCalmness"] = traceCalmness;
  map["id"] = id.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["filePathName"] = filePathName.toStdString();
  map["layerId"] = layerId.toStdString();
  map["pageNumber"] = pageNumber;
  map["brushType"] = RecordValues::index(brushType);
  map["pathType"] = RecordValues::index(pathType);
  map["color"] = RecordValues::color(color);
  map["baseStrokeWidth"] = baseStrokeWidth;
  map["unitVersion"] = unitVersion;
  map["coordinateUnitVersion"] = coordinateUnitVersion;
  map["opacity"] = opacity;
  if (includePoints) {
    const QByteArray text = _encodePoints();
    map["points"] = std::string(text.constData(), static_cast<std::size_t>(text.size()));
  }
  map["positionType"] = positionTypeToStorage(positionType);
  map["offsetXOfPage"] = offsetXOfPage;
  map["offsetYOfPage"] = offsetYOfPage;
  map["width"] = width;
  map["height"] = height;
  map["creationTime"] = RecordValues::millis(creationTime);
  map["lastUpdateTime"] = RecordValues::millis(lastUpdateTime);
  return map;
}

DrawPath::Init DrawPath::initFromMap(const tk::Json& map) {
  requireMillimetreWidths(map);
  return {
      .id = tk::json::textAt(map, "id"),
      .studySetId = tk::json::textAt(map, "studySetId"),
      .filePathName = tk::json::textAt(map, "filePathName"),
      .layerId = tk::json::textAt(map, "layerId"),
      .pageNumber = tk::json::integerAt(map, "pageNumber"),
      .brushType = RecordValues::indexAt<EBrushType>(map, "brushType", brushTypeCount),
      .pathType = RecordValues::indexAt<EPathType>(map, "pathType", pathTypeCount),
      .color = RecordValues::colorAt(map, "color"),
      .baseStrokeWidth = tk::json::realAt(map, "baseStrokeWidth"),
      .opacity = tk::json::integerAt(map, "opacity"),
      .points = {},
      .positionType = parsePositionType(RecordValues::memberOrNull(map, "positionType")),
      // Any number: another writer may store 100 for 100.0.
      .offsetXOfPage = tk::json::realAt(map, "offsetXOfPage"),
      .offsetYOfPage = tk::json::realAt(map, "offsetYOfPage"),
      .width = tk::json::realAt(map, "width"),
      .height = tk::json::realAt(map, "height"),
      .coordinateUnitVersion = RecordValues::truncatedOr(map, "coordinateUnitVersion", 0),
      .strokeAlgorithmVersion = RecordValues::truncatedOr(map, "strokeAlgorithmVersion", 0),
      .traceCalmness = RecordValues::realOr(map, "traceCalmness", 0.3),
      .creationTime = RecordValues::timeAt(map, "creationTime"),
      .lastUpdateTime = RecordValues::timeAt(map, "lastUpdateTime"),
  };
}

DrawPath DrawPath::fromMap(const tk::Json& map, std::optional<std::vector<DrawPoint>> decodedPoints) {
  Init init = initFromMap(map);
  const std::string* storedText = pointsTextOf(map);
  if (decodedPoints) {
    init.points = std::move(*decodedPoints);
  } else {
    if (!storedText) throw tk::JsonError("\"points\" is not a text");
    init.points = DrawPointText::decode(*storedText);
  }
  DrawPath stroke(std::move(init));
  if (storedText) {
    std::vector<double> values = stroke.samples();
    stroke.adoptStoredText(QByteArray::fromStdString(*storedText), std::move(values));
  } else {
    stroke._repairMissingDimensions();
  }
  return stroke;
}

DrawPath DrawPath::fromMap(const tk::Json& map, StoredPoints stored) {
  Init init = initFromMap(map);
  init.points = std::move(stored.points);
  DrawPath stroke(std::move(init));
  stroke.adoptStoredText(std::move(stored.text), std::move(stored.samples));
  return stroke;
}

DrawPath::StoredPoints DrawPath::StoredPoints::decode(std::string_view text) {
  StoredPoints stored{DrawPointText::decode(text), {}, QByteArray(text.data(), qsizetype(text.size()))};
  stored.samples.reserve(stored.points.size() * 3);
  for (const auto& point : stored.points) stored.samples.insert(stored.samples.end(), {point.x, point.y, point.pressure});
  return stored;
}

void DrawPath::adoptStoredText(QByteArray text, std::vector<double> values) {
  persistedPointsJson = text;
  if (_repairMissingDimensions()) return;
  _encodedText = std::move(text);
  _encodedSamples = std::move(values);
}

void DrawPath::repairMissingDimensions() { _repairMissingDimensions(); }

bool DrawPath::_repairMissingDimensions() {
  if (width != 0 || height != 0 || points.size() < 2) return false;
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const auto& point : points) {
    if (!std::isnan(point.x)) {
      minX = std::min(minX, point.x);
      maxX = std::max(maxX, point.x);
    }
    if (!std::isnan(point.y)) {
      minY = std::min(minY, point.y);
      maxY = std::max(maxY, point.y);
    }
  }
  if (minX == maxX && minY == maxY) return false;
  width = maxX - minX;
  height = maxY - minY;
  offsetXOfPage += minX;
  offsetYOfPage += minY;
  std::vector<DrawPoint> moved;
  moved.reserve(points.size());
  for (const auto& point : points) moved.push_back({point.x - minX, point.y - minY, point.pressure});
  points = std::move(moved);
  return true;
}

DrawPath DrawPath::copyWith(const Changes& changes) const {
  DrawPath copy = *this;
  copy.id = changes.id.value_or(id);
  copy.studySetId = changes.studySetId.value_or(studySetId);
  copy.filePathName = changes.filePathName.value_or(filePathName);
  copy.layerId = changes.layerId.value_or(layerId);
  copy.pageNumber = changes.pageNumber.value_or(pageNumber);
  copy.color = changes.color.value_or(color);
  copy.baseStrokeWidth = changes.baseStrokeWidth.value_or(baseStrokeWidth);
  copy.positionType = changes.positionType.value_or(positionType);
  copy.offsetXOfPage = changes.offsetXOfPage.value_or(offsetXOfPage);
  copy.offsetYOfPage = changes.offsetYOfPage.value_or(offsetYOfPage);
  copy.width = changes.width.value_or(width);
  copy.height = changes.height.value_or(height);
  copy.creationTime = changes.creationTime.value_or(creationTime);
  copy.lastUpdateTime = changes.lastUpdateTime.value_or(lastUpdateTime);
  copy.visable = changes.visable.value_or(visable);
  if (changes.points) {
    copy.points = *changes.points;
    copy._pointList.reset();
    copy._encodedText.reset();
    copy._encodedSamples.reset();
    copy._pendingEncoding.reset();
  }
  copy.carryFountainResultsFrom(*this);
  return copy;
}

void DrawPath::carryFountainResultsFrom(const DrawPath& original) const {
  if (strokeAlgorithmVersion < 1 || !original._pointList || !listHolds(*original._pointList, original.points)) return;
  const QString oldKey = original.strokeKey();
  const QString newKey = strokeKey();
  if (_pointList == original._pointList && oldKey == newKey) return;
  if (!listHolds(*original._pointList, points)) return;
  FountainStrokeGeometry::reuseCompletedGeometry(*original._pointList, oldKey, *pointList(), newKey);
}

QString DrawPath::strokeKey() const {
  return id + u':' + QString::number(lastUpdateTime.toMSecsSinceEpoch());
}

std::shared_ptr<const StrokePointList> DrawPath::pointList() const {
  if (!_pointList || !listHolds(*_pointList, points)) _pointList = listOf(points);
  return _pointList;
}

DrawPath DrawPath::copyWith() const { return copyWith(Changes{}); }

std::vector<double> DrawPath::samples() const {
  std::vector<double> values;
  values.reserve(points.size() * 3);
  for (const auto& point : points) {
    values.push_back(point.x);
    values.push_back(point.y);
    values.push_back(point.pressure);
  }
  return values;
}

bool DrawPath::samplesDescribePoints(const std::vector<double>& values) const {
  if (values.size() != points.size() * 3) return false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (values[3 * i] != points[i].x || values[3 * i + 1] != points[i].y || values[3 * i + 2] != points[i].pressure) {
      return false;
    }
  }
  return true;
}

bool DrawPath::hasValidPointEncoding() const {
  return _encodedText && _encodedSamples && samplesDescribePoints(*_encodedSamples);
}

QByteArray DrawPath::_encodePoints() const {
  if (hasValidPointEncoding()) return *_encodedText;
  _encodedSamples = samples();
  _encodedText = QByteArray::fromStdString(DrawPointText::encodeSamples(*_encodedSamples));
  return *_encodedText;
}

bool DrawPath::hasPersistedPoints(std::string_view text) const {
  return persistedPointsJson && QByteArrayView(*persistedPointsJson) == QByteArrayView(text.data(), text.size());
}

QCoro::Task<void> DrawPath::preparePointEncodingAsync(DrawPathList strokes) {
  std::vector<std::shared_ptr<DrawPath>> collected;
  std::vector<std::vector<double>> snapshots;
  for (const auto& stroke : strokes) {
    if (stroke->hasValidPointEncoding()) continue;
    const auto& pending = stroke->_pendingEncoding;
    if (pending && stroke->samplesDescribePoints(pending->snapshot)) continue;
    collected.push_back(stroke);
    snapshots.push_back(stroke->samples());
  }
  if (!collected.empty()) {
    QFuture<EncodedBatch> job = QtConcurrent::run([snapshots]() -> EncodedBatch {
      auto texts = std::make_shared<std::vector<QByteArray>>();
      texts->reserve(snapshots.size());
      for (const auto& snapshot : snapshots) texts->push_back(QByteArray::fromStdString(DrawPointText::encodeSamples(snapshot)));
      return texts;
    });
    for (std::size_t i = 0; i < collected.size(); ++i) {
      collected[i]->_pendingEncoding = std::make_shared<_PendingPointEncoding>(_PendingPointEncoding{std::move(snapshots[i]), job, i});
    }
  }
  for (const auto& stroke : strokes) co_await _acceptPendingEncoding(stroke);
}

QCoro::Task<void> DrawPath::_acceptPendingEncoding(std::shared_ptr<DrawPath> stroke) {
  const auto pending = stroke->_pendingEncoding;
  if (!pending) co_return;
  std::exception_ptr failure;
  EncodedBatch texts;
  try {
    texts = co_await pending->job;
  } catch (...) {
    failure = std::current_exception();
  }
  const bool stillPending = stroke->_pendingEncoding == pending;
  if (stillPending) stroke->_pendingEncoding.reset();
  if (failure) std::rethrow_exception(failure);
  if (stillPending && stroke->samplesDescribePoints(pending->snapshot)) {
    stroke->_encodedText = texts->at(pending->index);
    stroke->_encodedSamples = pending->snapshot;
  }
}
