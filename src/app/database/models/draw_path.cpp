/*
 * Loads strokes from rows, copies them with changes, writes them back, and manages the costly text
 * form of their points. A row passes its checks in initFromMap, gets its points, and may then have
 * a missing size repaired. Before a save, preparePointEncodingAsync makes the points texts on
 * worker threads, toMap picks them up, and markPointsPersisted records which list the row now
 * holds. The serial of a point list ties this together: cached text, running job and saved state
 * each count only for the list whose serial they carry.
 */
#include "database/models/draw_path.h"

#include "database/models/e_position_type.h"
#include "database/models/record_values.h"
#include "folira/drawpath/draw_point_text.h"
#include "folira/drawpath/fountain_stroke_geometry.h"
#include "toolkit/async/outcome.h"
#include "base/format_error.h"

#include <QDebug>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>

namespace {

// The columns of a stroke's row, its points with them.
constexpr std::size_t rowColumns = 22;

// A row without the field counts as version 0. The FormatError thrown here is the one failure type
// that fromStoredRow passes on instead of skipping the stroke.
void requireMillimetreWidths(const tk::Json& map) {
  if (RecordValues::integerOr(map, "unitVersion", 0) == DrawPath::unitVersion) return;
  const QString id = RecordValues::textFormAt(map, "id");
  throw FormatError(QStringLiteral("笔迹 ") + id + QStringLiteral(" 的尺寸单位尚未迁移，拒绝按错误宽度加载"));
}

// Every value of a row is a number, a text or null. A list or map, as a
// synced or imported row may hold, could be nested deeper than the error
// message of a mistyped value can write it out, so it is refused by kind.
void requireScalarValues(const tk::Json& map) {
  if (!map.is_object()) throw tk::JsonError(std::string("a stroke row is a ") + map.type_name() + ", not a map");
  for (const auto& [key, value] : map.items()) {
    if (value.is_structured()) throw tk::JsonError("stroke field \"" + key + "\" is a " + value.type_name());
  }
}

// The result points into the map, which spares a copy of a possibly long text but makes it valid
// only while the map lives unchanged.
const std::string* pointsTextOf(const tk::Json& map) {
  auto it = map.find("points");
  return it != map.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Keeps _points from being null, since the methods below dereference it without a test.
DrawPath::Points orEmpty(DrawPath::Points points) { return points ? std::move(points) : StrokePointList::make(); }

}  // namespace

// Takes the size as given; the fromMap overloads run the repair of a missing size afterwards.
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
      positionType(init.positionType),
      offsetXOfPage(init.offsetXOfPage),
      offsetYOfPage(init.offsetYOfPage),
      width(init.width),
      height(init.height),
      // Kept in UTC, the same instants: a local time consults the time-zone
      // files on every conversion, which each row map of the stroke makes.
      creationTime(init.creationTime.toUTC()),
      lastUpdateTime(init.lastUpdateTime.toUTC()),
      visable(init.visable),
      _points(orEmpty(std::move(init.points))) {}

// The visable flag is not part of the row. A new column also has to raise rowColumns, or the map
// may grow while it is being filled.
tk::Json DrawPath::toMap(bool includePoints) const {
  // Room for every column first: a map that grows copies what it holds,
  // the points text too.
  tk::Json map = tk::Json::object();
  map.get_ref<tk::Json::object_t&>().reserve(rowColumns);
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
  // This is the class constant, not a value kept by the stroke: a loaded stroke has already passed
  // the check for it.
  map["unitVersion"] = unitVersion;
  map["coordinateUnitVersion"] = coordinateUnitVersion;
  map["opacity"] = opacity;
  // Without points the key is absent, not null, and such a map cannot be read by the fromMap that
  // takes the map alone, which demands a points text.
  if (includePoints) {
    const QByteArray text = encodedPointsUtf8();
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

// The points stay empty here, and each caller fills them in before building the stroke. The kind
// check runs first so that the reads after it meet only plain values. Missing version fields read
// as 0 and a missing traceCalmness as 0.3.
DrawPath::Init DrawPath::initFromMap(const tk::Json& map) {
  requireScalarValues(map);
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

DrawPath DrawPath::fromMap(const tk::Json& map) {
  Init init = initFromMap(map);
  const std::string* storedText = pointsTextOf(map);
  if (!storedText) throw tk::JsonError("\"points\" is not a text");
  init.points = DrawPointText::decodeList(*storedText);
  return storedStroke(std::move(init));
}

// For points decoded beforehand, for instance by StoredPoints::decode. The row's own points text
// is not read again, yet the list counts as the one the row holds.
DrawPath DrawPath::fromMap(const tk::Json& map, StoredPoints stored) {
  Init init = initFromMap(map);
  init.points = std::move(stored.points);
  return storedStroke(std::move(init));
}

// Points that come as a plain list are not known to match the row, so unlike the StoredPoints
// overload this one does not record them as persisted.
DrawPath DrawPath::fromMap(const tk::Json& map, Points points) {
  Init init = initFromMap(map);
  init.points = std::move(points);
  DrawPath stroke(std::move(init));
  stroke._repairMissingDimensions();
  return stroke;
}

// The row holds the list read from it, not the one a repair moves.
DrawPath DrawPath::storedStroke(Init init) {
  DrawPath stroke(std::move(init));
  // Must come before the repair, which swaps in a new list. rowHoldsPoints then answers no for the
  // repaired list, which shows that its points still have to be written.
  stroke._persistedSerial = stroke._points->serial();
  stroke._repairMissingDimensions();
  return stroke;
}

// An unreadable row is logged and gives null, so callers have to test the result.
std::shared_ptr<DrawPath> DrawPath::fromStoredRow(const tk::Json& row, std::optional<StoredPoints> stored) {
  try {
    return std::make_shared<DrawPath>(stored ? fromMap(row, std::move(*stored)) : fromMap(row));
  } catch (const FormatError&) {
    throw;
  } catch (const std::exception& error) {
    // The failure may be about the id itself or about a row that is no map, so the id is looked up
    // again with checks and the name stays empty if there is none.
    const auto id = row.find("id");
    const QString name = id != row.end() && id->is_string() ? QString::fromStdString(id->get<std::string>()) : QString();
    qWarning().noquote() << QStringLiteral("跳过无法读取的笔迹 %1：").arg(name) + QString::fromUtf8(error.what());
    return nullptr;
  }
}

DrawPath::StoredPoints DrawPath::StoredPoints::decode(std::string_view text) { return {DrawPointText::decodeList(text)}; }

void DrawPath::repairMissingDimensions() { _repairMissingDimensions(); }

// Derives the size from the points when both width and height are 0, and shifts the points so that
// their box starts at the origin. Points (10, 20) and (40, 60) with page offset (5, 5) give size
// 30 by 40, offset (15, 25) and points (0, 0) and (30, 40), so the stroke stays where it was on
// the page.
bool DrawPath::_repairMissingDimensions() {
  const std::vector<StrokePoint>& points = _points->points();
  if (width != 0 || height != 0 || points.size() < 2) return false;
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const auto& point : points) {
    // The axes are tested apart, so a point whose x is NaN still counts with its y.
    if (!std::isnan(point.x)) {
      minX = std::min(minX, point.x);
      maxX = std::max(maxX, point.x);
    }
    if (!std::isnan(point.y)) {
      minY = std::min(minY, point.y);
      maxY = std::max(maxY, point.y);
    }
  }
  // Points that all lie on one spot really have no size. A vertical line differs in y only and is
  // still repaired, with width 0.
  if (minX == maxX && minY == maxY) return false;
  width = maxX - minX;
  height = maxY - minY;
  offsetXOfPage += minX;
  offsetYOfPage += minY;
  std::vector<StrokePoint> moved;
  moved.reserve(points.size());
  for (const auto& point : points) moved.push_back({point.x - minX, point.y - minY, point.pressure});
  // A new list is made because lists are immutable and may be shared with copies of this stroke.
  _points = StrokePointList::make(std::move(moved));
  // The cached text belonged to the old list. A job still running for that list can stay, as its
  // serial no longer matches and its text will be turned away.
  _encoding.reset();
  return true;
}

DrawPath DrawPath::copyWith(const Changes& changes) const {
  // The copy begins with the original's point list, cached text and running job, so a change of
  // colour or position alone needs no new encoding.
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
  // UTC as in the constructor: a stroke's paint reads its time for every
  // frame, and a local time would consult the time-zone files each time.
  copy.creationTime = changes.creationTime.value_or(creationTime).toUTC();
  copy.lastUpdateTime = changes.lastUpdateTime.value_or(lastUpdateTime).toUTC();
  copy.visable = changes.visable.value_or(visable);
  // Handing in the very list the stroke already has keeps its cached text. For another list both
  // the text and the running job are dropped, while the persisted serial stays, since it tells
  // what the row holds and the row has not changed.
  if (changes.points && *changes.points != _points) {
    copy._points = orEmpty(*changes.points);
    copy._encoding.reset();
    copy._pendingEncoding.reset();
  }
  // Has to come after the id, update time and points are set, because the new key and list are
  // read from the copy.
  copy.carryFountainResultsFrom(*this);
  return copy;
}

// A new id or update time changes the stroke key even when the points are the same, so finished
// geometry would no longer be found under it. Nothing is done for algorithm versions below 1, or
// when list and key are both unchanged.
void DrawPath::carryFountainResultsFrom(const DrawPath& original) const {
  if (strokeAlgorithmVersion < 1) return;
  const QString oldKey = original.strokeKey();
  const QString newKey = strokeKey();
  if (_points == original._points && oldKey == newKey) return;
  FountainStrokeGeometry::reuseCompletedGeometry(*original._points, oldKey, *_points, newKey);
}

// An id of "a" updated at 5 ms gives "a:5". An edit that leaves both id and update time alone
// therefore keeps its key.
QString DrawPath::strokeKey() const {
  return id + u':' + QString::number(lastUpdateTime.toMSecsSinceEpoch());
}

DrawPath DrawPath::copyWith() const { return copyWith(Changes{}); }

// Compares serials, not points, so the test costs the same for a list of any length.
bool DrawPath::_encodes(const StrokePointList& list) const { return _encoding && _encoding->serial == list.serial(); }

bool DrawPath::hasValidPointEncoding() const { return _encodes(*_points); }

QByteArray DrawPath::encodedPointsUtf8() const {
  if (hasValidPointEncoding()) return _encoding->text;
  // Encodes on the calling thread and does not keep the result, so each further call repeats the
  // work until a prepared text is there.
  return QByteArray::fromStdString(DrawPointText::encode(*_points));
}

bool DrawPath::rowHoldsPoints(const StrokePointList& list) const { return _persistedSerial == list.serial(); }

// Expects the list that was actually written, which may no longer be the current one if the stroke
// changed during the save. The text is released only if it belongs to that list; a text made for
// newer points is kept for the next save.
void DrawPath::markPointsPersisted(const StrokePointList& written) {
  _persistedSerial = written.serial();
  if (_encodes(written)) _encoding.reset();
}

// Gives each stroke a text for its current points ahead of a save. The strokes are taken by value
// because the coroutine still needs them after it has been suspended.
QCoro::Task<void> DrawPath::preparePointEncodingAsync(DrawPathList strokes) {
  // Each stroke to encode with the index of its list's text; strokes that
  // share a list share its text.
  std::vector<std::pair<std::shared_ptr<DrawPath>, std::size_t>> collected;
  std::vector<Points> lists;
  std::unordered_map<std::uint64_t, std::size_t> indexOfList;
  for (const auto& stroke : strokes) {
    if (stroke->hasValidPointEncoding()) continue;
    const auto& pending = stroke->_pendingEncoding;
    // An earlier call is already encoding this very list, so no second job starts; the loop at the
    // end waits for the first one.
    if (pending && pending->serial == stroke->_points->serial()) continue;
    // If strokes A and B share a list and C has its own, two lists are encoded and the three
    // strokes get the indexes 0, 0 and 1.
    const auto [entry, isNew] = indexOfList.try_emplace(stroke->_points->serial(), lists.size());
    if (isNew) lists.push_back(stroke->_points);
    collected.emplace_back(stroke, entry->second);
  }
  if (!collected.empty()) {
    // The lists are immutable, so the workers read them as they are; this
    // frame keeps them as well, so that they normally end on the event loop.
    // The texts of a large edit are spread over the pool's threads: writing
    // their numbers is most of what a save of many strokes computes.
    QFuture<EncodedBatch> job =
        QtConcurrent::mapped(lists, [](const Points& list) {
          return QByteArray::fromStdString(DrawPointText::encode(*list));
        }).then([](QFuture<QByteArray> texts) -> EncodedBatch {
          // The results come in the order of the input lists, whichever thread finishes first, and
          // the stored indexes rely on that.
          const QList<QByteArray> inOrder = texts.results();
          return std::make_shared<const std::vector<QByteArray>>(inOrder.begin(), inOrder.end());
        });
    // Done before the first co_await, so that another call made during the wait finds these jobs
    // and does not encode the same lists again.
    for (const auto& [stroke, index] : collected) {
      stroke->_pendingEncoding =
          std::make_shared<PendingPointEncoding>(PendingPointEncoding{lists[index]->serial(), job, index});
    }
  }
  // Goes over all strokes, not only those collected, to wait for jobs of earlier calls as well.
  // Strokes without a job return at once.
  for (const auto& stroke : strokes) co_await _acceptPendingEncoding(stroke);
}

QCoro::Task<void> DrawPath::_acceptPendingEncoding(std::shared_ptr<DrawPath> stroke) {
  // This copy keeps the job record alive through the wait, during which the stroke may drop it or
  // get another.
  const auto pending = stroke->_pendingEncoding;
  if (!pending) co_return;
  const auto texts = co_await tk::awaitOutcome(pending->job);
  // False if another waiter has already taken the result or the stroke has moved on to another
  // job; that state must then be left alone.
  const bool stillPending = stroke->_pendingEncoding == pending;
  // Cleared before a failure is rethrown. A failed job left in place would match the list's serial
  // again, and later calls would wait on it and fail instead of starting anew.
  if (stillPending) stroke->_pendingEncoding.reset();
  texts.rethrowIfFailed();
  // A repair may replace the points without dropping the job, so the serial is compared once more
  // before the text is accepted.
  if (stillPending && pending->serial == stroke->_points->serial()) {
    stroke->_encoding = PointEncoding{pending->serial, texts.value()->at(pending->index)};
  }
}
