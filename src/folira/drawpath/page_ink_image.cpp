#include "folira/drawpath/page_ink_image.h"

#include "folira/drawpath/banded_image_copy.h"
#include "folira/drawpath/ink_raster_job.h"
#include "folira/drawpath/ink_workers.h"
#include "folira/drawpath/marker_blend.h"
#include "folira/drawpath/release_on_ink_worker.h"
#include "folira/drawpath/resampled_image_copy.h"
#include "folira/drawpath/scaled_raster_canvas.h"
#include "folira/drawpath/transparent_image.h"
#include "toolkit/async/error_router.h"
#include "toolkit/async/next_loop_turn.h"
#include "toolkit/async/value_or_reported.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QPainter>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <numeric>
#include <span>
#include <utility>

namespace {

// Regions laid again on the UI thread at most: more goes to a worker.
constexpr double kRepairShare = 0.125;
constexpr std::size_t kRepairRegions = 16;
// Pages with more strokes wait for their first backing instead of being
// drawn stroke by stroke.
constexpr std::size_t kDirectStrokeLimit = 400;

bool sameAs(const DrawPathInfo& a, const DrawPathInfo& b) {
  if (a.isCopyOf(b)) return true;
  return a.id() == b.id() && a.version() == b.version() && a.points() == b.points() && a.offset() == b.offset() &&
         a.color() == b.color() && a.width() == b.width() && a.isMarker() == b.isMarker() &&
         a.strokeAlgorithmVersion() == b.strokeAlgorithmVersion() && a.scale() == b.scale() &&
         a.traceCalmness() == b.traceCalmness();
}

double area(const QRectF& rect) { return rect.width() * rect.height(); }

// Within one image: fountain ink lies under segment ink; markers have their
// own image.
bool isSegmentInk(const DrawPathInfo& stroke) { return !stroke.isMarker() && stroke.strokeAlgorithmVersion() < 1; }

int layerOf(const DrawPathInfo& stroke) { return isSegmentInk(stroke) ? 1 : 0; }

// The pass a stroke is laid in: markers, fountain ink, segment ink; none
// without points. Kept beside the bounds, so that handing a page over to be
// laid reads no stroke.
constexpr std::uint8_t kNoInkPass = 3;

std::uint8_t inkPassOf(const DrawPathInfo& stroke) {
  if (stroke.points()->empty()) return kNoInkPass;
  return std::uint8_t(stroke.isMarker() ? 0 : 1 + layerOf(stroke));
}

// Strokes of segment ink whose shapes one worker task builds: enough that
// handing a page of them over costs the UI thread little.
constexpr std::size_t kShapeBatch = 256;
constexpr std::size_t kShapeBatchesAtMost = 32;

// New strokes from which on a page's list is indexed on a worker: more
// would hold the UI thread up over a frame.
constexpr std::size_t kStrokesIndexedOnWorker = 1000;

// Transparent pixels kept around the inked part of a backing when it is
// drawn: resampling reads the neighbours of the pixels it lands between.
constexpr int kInkResampleMargin = 2;

// The inked part of a backing image, drawn as the whole image would be:
// the rows and columns left out are transparent, which neither blend
// changes anything with.
QRect drawnPartOf(const QImage& image, const QRect& inked) {
  return inked.adjusted(-kInkResampleMargin, -kInkResampleMargin, kInkResampleMargin, kInkResampleMargin) &
         image.rect();
}

// The backing pixels a region of the page touches.
QRect backingPixelsOf(const DevicePlacement& placement, const QRectF& pageRect) {
  return placement.pageToImage().mapRect(pageRect).toAlignedRect() & QRect(QPoint(0, 0), placement.size);
}

// Finished ink of either pen, which shows its stand-in until workers have
// built its geometry.
bool standsInUntilBuilt(const DrawPathInfo& stroke) {
  return !stroke.isMarker() && !stroke.isLive() && !stroke.points()->empty();
}

}  // namespace

// The index of a page's strokes, made on a worker from their points, which
// finished strokes never change: the bounds, the grid and where each point
// list stands of every stroke, and the stand-ins of the new strokes of
// either pen, to show until their geometry is built.
struct PageInkImage::StrokeIndex {
  std::vector<QRectF> bounds;
  std::vector<std::uint8_t> passes;
  StrokeBoundsGrid grid;
  std::unordered_map<const StrokePointList*, std::size_t> indexOfPoints;
  std::vector<InkShapePtr> standIns;
  // The new strokes standing in, of each pen.
  std::vector<DrawPathInfo> fountain;
  std::vector<DrawPathInfo> segments;
};

namespace {

// strokes[first..] are new; the bounds and passes of those before are
// given.
PageInkImage::StrokeIndex indexPageStrokes(const QRectF& pageRect, std::vector<QRectF> bounds,
                                           std::vector<std::uint8_t> passes, const std::vector<DrawPathInfo>& strokes) {
  PageInkImage::StrokeIndex index{std::move(bounds), std::move(passes), StrokeBoundsGrid(pageRect), {}, {}, {}, {}};
  const std::size_t first = index.bounds.size();
  index.bounds.reserve(strokes.size());
  index.passes.reserve(strokes.size());
  index.standIns.reserve(strokes.size() - first);
  for (std::size_t i = first; i < strokes.size(); ++i) {
    const DrawPathInfo& stroke = strokes[i];
    index.bounds.push_back(StrokeRenderer::inkBounds(stroke));
    index.passes.push_back(inkPassOf(stroke));
    const bool standsIn = standsInUntilBuilt(stroke);
    index.standIns.push_back(standsIn ? std::make_shared<const InkShape>(StrokeRenderer::standInOf(stroke)) : nullptr);
    if (standsIn) (isSegmentInk(stroke) ? index.segments : index.fountain).push_back(stroke);
  }
  index.indexOfPoints.reserve(strokes.size());
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    index.grid.add(i, index.bounds[i]);
    index.indexOfPoints.emplace(strokes[i].points().get(), i);
  }
  return index;
}

}  // namespace

// Antialiasing reaches into the pixels around a stroke's bounds.
void PageInkImage::Inked::add(bool marker, const QRectF& pixels) {
  QRect& layer = marker ? markers : ink;
  layer |= pixels.toAlignedRect().adjusted(-1, -1, 1, 1);
}

void PageInkImage::Inked::add(const Inked& other) {
  markers |= other.markers;
  ink |= other.ink;
}

PageInkImage::PageInkImage(QRectF pageRect, std::function<void()> onChanged)
    : _pageRect(pageRect), _onChanged(std::move(onChanged)), _grid(pageRect) {
  _listening = FountainGeometryLoader::instance().listen(
      [this](const std::vector<DrawPathInfo>& ready, const std::vector<FinishedFountainGeometry>& built) {
        _geometryArrived(ready, built);
      });
}

PageInkImage::~PageInkImage() = default;

StrokeRenderOptions PageInkImage::_renderOptions() const {
  StrokeRenderOptions options = _options;
  options.deferFountainGeometry = true;
  // The subset laid into a region changes from one region to the next.
  options.cacheStableStrokeBatch = false;
  // The backing is the image of the ink.
  options.rasterCache = false;
  return options;
}

std::size_t PageInkImage::_unchangedPrefix(const std::vector<DrawPathInfo>& strokes) const {
  const std::size_t common = std::min(strokes.size(), _strokes.size());
  std::size_t kept = 0;
  while (kept < common && sameAs(_strokes[kept], strokes[kept])) ++kept;
  return kept;
}

// The unchanged head of the list keeps its index and everything known of it;
// the tail is matched by id.
void PageInkImage::setStrokes(std::vector<DrawPathInfo> strokes) {
  // A list handed over later takes the place of one still being indexed.
  _incoming.reset();
  _pendingOverAsDirty();
  const std::size_t kept = _unchangedPrefix(strokes);
  if (strokes.size() - kept >= kStrokesIndexedOnWorker &&
      std::none_of(strokes.begin() + std::ptrdiff_t(kept), strokes.end(),
                   [](const DrawPathInfo& stroke) { return stroke.isLive(); })) {
    _indexOnWorker(std::move(strokes), kept);
    return;
  }
  std::unordered_map<QString, std::size_t> before;
  for (std::size_t i = kept; i < _strokes.size(); ++i) before.emplace(_strokes[i].id(), i);
  std::vector<QRectF> bounds;
  std::vector<InkShapePtr> shapes;
  std::vector<std::size_t> added;
  bounds.reserve(strokes.size() - kept);
  shapes.reserve(strokes.size() - kept);
  for (std::size_t i = kept; i < strokes.size(); ++i) {
    const DrawPathInfo& stroke = strokes[i];
    const auto old = before.empty() ? before.end() : before.find(stroke.id());
    if (old != before.end() && sameAs(_strokes[old->second], stroke)) {
      bounds.push_back(_bounds[old->second]);
      shapes.push_back(std::move(_shapes[old->second]));
      before.erase(old);
      continue;
    }
    bounds.push_back(StrokeRenderer::inkBounds(stroke));
    shapes.emplace_back();
    if (old == before.end()) {
      added.push_back(i);
      continue;
    }
    _invalidate(bounds.back());
    _invalidate(_bounds[old->second]);
    before.erase(old);
  }
  for (const auto& [id, index] : before) _invalidate(_bounds[index]);
  _forgetFrom(kept);
  _strokes = std::move(strokes);
  _bounds.insert(_bounds.end(), bounds.begin(), bounds.end());
  std::move(shapes.begin(), shapes.end(), std::back_inserter(_shapes));
  _indexFrom(kept);
  for (const std::size_t i : added) _layOverOrInvalidate(i);
}

void PageInkImage::appendStrokes(std::vector<DrawPathInfo> added) {
  if (_incoming) {
    std::move(added.begin(), added.end(), std::back_inserter(_incoming->added));
    return;
  }
  const std::size_t first = _strokes.size();
  for (DrawPathInfo& stroke : added) {
    _bounds.push_back(StrokeRenderer::inkBounds(stroke));
    _shapes.emplace_back();
    _strokes.push_back(std::move(stroke));
  }
  _indexFrom(first);
  for (std::size_t i = first; i < _strokes.size(); ++i) _layOverOrInvalidate(i);
}

// The page keeps painting what it had until the index arrives; the workers
// read the strokes, which the UI thread leaves alone meanwhile.
void PageInkImage::_indexOnWorker(std::vector<DrawPathInfo> strokes, std::size_t kept) {
  auto incoming = std::make_shared<Incoming>();
  incoming->strokes = std::move(strokes);
  incoming->kept = kept;
  _incoming = incoming;
  std::vector<QRectF> keptBounds(_bounds.begin(), _bounds.begin() + std::ptrdiff_t(kept));
  std::vector<std::uint8_t> keptPasses(_passes.begin(), _passes.begin() + std::ptrdiff_t(kept));
  // Handed back by pointer: a copy of the index, and the future's own
  // freed, would cost the UI thread more than a frame.
  QFuture<std::shared_ptr<StrokeIndex>> job = InkWorkers::run(
      InkWorkers::backingPriority,
      [pageRect = _pageRect, bounds = std::move(keptBounds), passes = std::move(keptPasses), incoming]() mutable {
        return std::make_shared<StrokeIndex>(
            indexPageStrokes(pageRect, std::move(bounds), std::move(passes), incoming->strokes));
      });
  [](PageInkImage* self, std::weak_ptr<bool> alive, std::shared_ptr<Incoming> incoming,
     QFuture<std::shared_ptr<StrokeIndex>> job) -> QCoro::Task<void> {
    std::shared_ptr<StrokeIndex> index =
        co_await tk::valueOrReported(std::move(job), QStringLiteral("索引页面笔迹失败 (page ink image)"));
    if (alive.expired() || self->_incoming != incoming) co_return;
    self->_incoming.reset();
    // Without its index the page keeps what it showed.
    if (!index) co_return;
    self->_indexArrived(std::move(incoming->strokes), incoming->kept, std::move(*index));
    if (!incoming->added.empty()) self->appendStrokes(std::move(incoming->added));
    if (self->_onChanged) self->_onChanged();
  }(this, _alive, std::move(incoming), std::move(job));
}

// Fountain strokes and segment ink keep their stand-ins and have their
// geometry built on workers; fountain strokes found with it are shaped
// again as the loader comes to them. The others are shaped when they are
// laid. So many new strokes lay the whole backing again.
void PageInkImage::_indexArrived(std::vector<DrawPathInfo> strokes, std::size_t kept, StrokeIndex index) {
  _strokes = std::move(strokes);
  _bounds = std::move(index.bounds);
  _passes = std::move(index.passes);
  _grid = std::move(index.grid);
  _indexOfPoints = std::move(index.indexOfPoints);
  _shapes.resize(kept);
  std::move(index.standIns.begin(), index.standIns.end(), std::back_inserter(_shapes));
  std::move(index.segments.begin(), index.segments.end(), std::back_inserter(_segmentsToBuild));
  const quint64 sorting = ++_sortingSerial;
  _sorting = true;
  FountainGeometryLoader::instance().requestAll(
      std::move(index.fountain),
      [this, alive = std::weak_ptr<bool>(_alive)](const std::vector<DrawPathInfo>& built) {
        if (!alive.expired()) _builtAlready(built);
      },
      [this, alive = std::weak_ptr<bool>(_alive), sorting] {
        if (alive.expired() || sorting != _sortingSerial) return;
        _sorting = false;
        if (_onChanged) _onChanged();
      });
  invalidateAll();
}

// Their stand-ins give way to their shapes, made here a slice at a time
// rather than all in the turn that lays them.
void PageInkImage::_builtAlready(const std::vector<DrawPathInfo>& strokes) {
  const StrokeRenderer renderer;
  StrokeRenderOptions options = _renderOptions();
  // The loader found their geometry in this very turn: looking for it again
  // before taking it costs each stroke its key twice more.
  options.deferFountainGeometry = false;
  for (const DrawPathInfo& stroke : strokes) {
    const std::optional<std::size_t> index = _indexAsGiven(stroke);
    if (!index || !_shapes[*index] || !_shapes[*index]->standInPoints) continue;
    std::vector<InkShape> shaped = renderer.shapesOf({stroke}, options);
    _shapes[*index] = std::make_shared<const InkShape>(std::move(shaped.front()));
    _invalidateArrived(_bounds[*index]);
  }
  if (_onChanged) _onChanged();
}

std::optional<std::size_t> PageInkImage::_indexAsGiven(const DrawPathInfo& stroke) const {
  const auto found = _indexOfPoints.find(stroke.points().get());
  if (found == _indexOfPoints.end() || !sameAs(_strokes[found->second], stroke)) return std::nullopt;
  return found->second;
}

void PageInkImage::_indexFrom(std::size_t first) {
  _indexOfPoints.reserve(_strokes.size());
  _passes.resize(first);
  for (std::size_t i = first; i < _strokes.size(); ++i) {
    _passes.push_back(inkPassOf(_strokes[i]));
    _grid.add(i, _bounds[i]);
    _indexOfPoints.emplace(_strokes[i].points().get(), i);
  }
}

// A stroke that nothing laid after it covers is drawn over the backing as it
// is, without laying its region again.
void PageInkImage::_layOverOrInvalidate(std::size_t index) {
  if (_backing && !_stale && !_rasterising && _liesOnTop(index)) {
    _pendingOver.push_back(index);
  } else {
    _invalidate(_bounds[index]);
  }
}

bool PageInkImage::_liesOnTop(std::size_t index) const {
  const DrawPathInfo& stroke = _strokes[index];
  const auto order = [&](std::size_t i) { return std::pair(layerOf(_strokes[i]), i); };
  for (const std::size_t other : _grid.near(_bounds[index])) {
    if (other != index && _strokes[other].isMarker() == stroke.isMarker() &&
        _bounds[other].intersects(_bounds[index]) && order(other) > order(index)) {
      return false;
    }
  }
  return true;
}

void PageInkImage::_pendingOverAsDirty() {
  for (const std::size_t index : _pendingOver) _invalidate(_bounds[index]);
  _pendingOver.clear();
}

void PageInkImage::_layPendingOver() {
  const Placement& placement = _backing->placement;
  for (const bool markers : {true, false}) {
    std::vector<std::size_t> strokes;
    for (const std::size_t index : _pendingOver) {
      if (_strokes[index].isMarker() == markers) strokes.push_back(index);
    }
    if (strokes.empty()) continue;
    QImage& image = markers ? _backing->markers : _backing->ink;
    if (image.isNull()) image = transparentImage(placement.size);
    for (const std::size_t index : strokes) _backing->inked.add(markers, placement.pageToImage().mapRect(_bounds[index]));
    QPainter painter(&image);
    painter.setTransform(placement.pageToImage());
    StrokeRenderer::paintShapes(painter, _shapesInOrder(std::move(strokes)));
  }
  _pendingOver.clear();
}

void PageInkImage::_forgetFrom(std::size_t first) {
  _grid.truncate(first);
  for (std::size_t i = first; i < _strokes.size(); ++i) {
    const auto found = _indexOfPoints.find(_strokes[i].points().get());
    if (found != _indexOfPoints.end() && found->second == i) _indexOfPoints.erase(found);
  }
  _bounds.resize(first);
  _passes.resize(first);
  _shapes.resize(first);
}

void PageInkImage::setOptions(const StrokeRenderOptions& options) {
  if (options.darkMode == _options.darkMode && options.cacheStableStrokeBatch == _options.cacheStableStrokeBatch &&
      options.deferFountainGeometry == _options.deferFountainGeometry) {
    return;
  }
  _options = options;
  // Only markers are shaped by the style.
  for (std::size_t i = 0; i < _strokes.size(); ++i) {
    if (_strokes[i].isMarker()) _shapes[i].reset();
  }
  invalidateAll();
}

void PageInkImage::setInteractionActive(bool active) {
  if (active == _interactionActive) return;
  _interactionActive = active;
  if (!active && _onChanged) _onChanged();
}

void PageInkImage::_invalidate(const QRectF& pageRect) { _note({pageRect, false}); }

void PageInkImage::_invalidateArrived(const QRectF& pageRect) { _note({pageRect, true}); }

// Nothing to note while everything is to be laid again.
void PageInkImage::_note(DirtyRegion region) {
  if (region.area.isEmpty() || (_stale && !_rasterising)) return;
  region.revision = ++_dirtyRevision;
  _dirty.push_back(region);
  if (_rasterising) _dirtySinceRaster.push_back(region);
}

void PageInkImage::invalidateAll() {
  _stale = true;
  _dirty.clear();
  _pendingOver.clear();
  if (_rasterising) _staleSinceRaster = true;
}

// The shape is made here from the geometry at hand; a stroke that changed
// meanwhile is shaped again when it is laid.
void PageInkImage::_geometryArrived(const std::vector<DrawPathInfo>& ready,
                                    const std::vector<FinishedFountainGeometry>& built) {
  bool ours = false;
  for (std::size_t k = 0; k < ready.size(); ++k) {
    const auto found = _indexOfPoints.find(ready[k].points().get());
    if (found == _indexOfPoints.end()) continue;
    const std::size_t i = found->second;
    if (sameAs(_strokes[i], ready[k])) {
      _shapes[i] = std::make_shared<const InkShape>(StrokeRenderer::finishedFountainShape(_strokes[i], built[k].vertices));
    } else {
      _shapes[i].reset();
    }
    _invalidateArrived(_bounds[i]);
    ours = true;
  }
  if (ours && _onChanged) _onChanged();
}

std::vector<std::size_t> PageInkImage::_strokesIn(const QRectF& pageRect, bool markers) const {
  std::vector<std::size_t> found;
  for (const std::size_t i : _grid.near(pageRect)) {
    if (_strokes[i].isMarker() == markers && _bounds[i].intersects(pageRect)) found.push_back(i);
  }
  return found;
}

// Fountain ink under segment ink, each in paint order, as the renderer lays
// them; the geometry of each is built on the spot if need be.
std::vector<InkShapePtr> PageInkImage::_shapesInOrder(std::vector<std::size_t> strokes) {
  std::stable_sort(strokes.begin(), strokes.end(),
                   [&](std::size_t a, std::size_t b) { return layerOf(_strokes[a]) < layerOf(_strokes[b]); });
  std::vector<InkShapePtr> shapes;
  for (const std::size_t i : strokes) {
    if (!_strokes[i].points()->empty()) shapes.push_back(_shapeOf(i, Build::here));
  }
  return shapes;
}

// Segment ink built on workers stands in the meantime as its quick stand-in.
const InkShapePtr& PageInkImage::_shapeOf(std::size_t index, Build build) {
  if (!_shapes[index]) {
    const DrawPathInfo& stroke = _strokes[index];
    if (build == Build::onWorkers && isSegmentInk(stroke)) {
      _shapes[index] = std::make_shared<const InkShape>(StrokeRenderer::standInOf(stroke));
      _segmentsToBuild.push_back(stroke);
    } else {
      _shapes[index] = std::make_shared<const InkShape>(StrokeRenderer().shapesOf({stroke}, _renderOptions()).front());
    }
  }
  return _shapes[index];
}

// The workers read only the strokes' plain data, which each batch keeps
// alive here: no point list dies on a worker. Batches are fewer for a large
// page, each handed over costing the UI thread a little.
void PageInkImage::_buildQueuedSegments() {
  const std::size_t batchSize = std::max(kShapeBatch, _segmentsToBuild.size() / kShapeBatchesAtMost + 1);
  for (std::size_t first = 0; first < _segmentsToBuild.size(); first += batchSize) {
    const auto begin = _segmentsToBuild.begin() + std::ptrdiff_t(first);
    const auto end = begin + std::ptrdiff_t(std::min(batchSize, _segmentsToBuild.size() - first));
    auto strokes = std::make_shared<const std::vector<DrawPathInfo>>(std::make_move_iterator(begin),
                                                                     std::make_move_iterator(end));
    QFuture<std::vector<InkShape>> job =
        InkWorkers::run(InkWorkers::geometryPriority, [batch = strokes.get()] {
          std::vector<InkShape> shapes;
          shapes.reserve(batch->size());
          for (const DrawPathInfo& stroke : *batch) {
            shapes.push_back(StrokeRenderer::finishedSegmentShape(stroke.points()->points(), stroke.offset(),
                                                                  stroke.width(), stroke.color().rgba()));
          }
          return shapes;
        });
    ++_segmentBatchesBuilding;
    [](PageInkImage* self, std::weak_ptr<bool> alive, std::shared_ptr<const std::vector<DrawPathInfo>> strokes,
       QFuture<std::vector<InkShape>> job) -> QCoro::Task<void> {
      std::vector<InkShape> built =
          co_await tk::valueOrReported(std::move(job), QStringLiteral("生成笔迹几何失败 (page ink image)"));
      if (alive.expired()) co_return;
      --self->_segmentBatchesBuilding;
      self->_segmentsArrived(*strokes, std::move(built));
    }(this, _alive, std::move(strokes), std::move(job));
  }
  _segmentsToBuild.clear();
}

// A stroke that changed meanwhile keeps what it has.
void PageInkImage::_segmentsArrived(const std::vector<DrawPathInfo>& strokes, std::vector<InkShape> built) {
  for (std::size_t i = 0; i < built.size(); ++i) {
    const std::optional<std::size_t> index = _indexAsGiven(strokes[i]);
    if (!index || (_shapes[*index] && !_shapes[*index]->standInPoints)) continue;
    _shapes[*index] = std::make_shared<const InkShape>(std::move(built[i]));
    _invalidateArrived(_bounds[*index]);
  }
  if (_onChanged) _onChanged();
}

// Markers apart; fountain ink under segment ink, as the renderer lays them.
// Only the strokes that may meet the bands, which the workers pick from:
// a patch looks at the strokes near its bands.
InkRasterJob::Pieces PageInkImage::_piecesFor(const std::vector<QRect>& bands, const QTransform& toImage,
                                              bool patch) {
  QRect covered;
  for (const QRect& band : bands) covered |= band;
  // A pixel more, lest rounding leave out a stroke that touches the bands.
  const QRectF reach = toImage.inverted().mapRect(QRectF(covered.adjusted(-1, -1, 1, 1)));
  std::vector<std::size_t> candidates;
  if (patch) {
    candidates = _grid.near(reach);
  } else {
    candidates.resize(_strokes.size());
    std::iota(candidates.begin(), candidates.end(), std::size_t(0));
  }
  std::array<std::vector<std::size_t>, kNoInkPass> byPass;
  for (const std::size_t i : candidates) {
    if (_passes[i] != kNoInkPass && _bounds[i].intersects(reach)) byPass[_passes[i]].push_back(i);
  }
  InkRasterJob::Pieces pieces;
  pieces.markers.reserve(byPass[0].size());
  pieces.ink.reserve(byPass[1].size() + byPass[2].size());
  for (std::size_t pass = 0; pass < byPass.size(); ++pass) {
    for (const std::size_t i : byPass[pass]) {
      (pass == 0 ? pieces.markers : pieces.ink)
          .push_back({_shapeOf(i, Build::onWorkers), InkRasterJob::piecePixels(toImage, _bounds[i])});
    }
  }
  return pieces;
}

void PageInkImage::_layRegion(const QRectF& pageRect) {
  const Placement& placement = _backing->placement;
  const QRect pixels = backingPixelsOf(placement, pageRect);
  if (pixels.isEmpty()) return;
  const QRectF laid = placement.pageToImage().inverted().mapRect(QRectF(pixels));
  for (const bool markers : {true, false}) {
    QImage& image = markers ? _backing->markers : _backing->ink;
    std::vector<std::size_t> strokes = _strokesIn(laid, markers);
    if (image.isNull() && strokes.empty()) continue;
    if (image.isNull()) image = transparentImage(placement.size);
    if (!strokes.empty()) _backing->inked.add(markers, QRectF(pixels));
    QPainter painter(&image);
    painter.setClipRect(pixels);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(pixels, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setTransform(placement.pageToImage());
    StrokeRenderer::paintShapes(painter, _shapesInOrder(std::move(strokes)));
  }
}

// Of the changed strokes' regions: arrived geometry waits for a patch.
bool PageInkImage::_repairable() const {
  std::size_t edited = 0;
  double editedArea = 0;
  for (const DirtyRegion& region : _dirty) {
    if (region.arrived) continue;
    ++edited;
    editedArea += area(region.area & _pageRect);
  }
  return edited <= kRepairRegions && editedArea <= kRepairShare * area(_pageRect);
}

void PageInkImage::_repair() {
  for (const DirtyRegion& region : _dirty) {
    if (!region.arrived) _layRegion(region.area);
  }
  std::erase_if(_dirty, [](const DirtyRegion& region) { return !region.arrived; });
}

bool PageInkImage::_arrivalsWait(bool exact) {
  const bool onlyArrived = exact && _pendingOver.empty() &&
                           std::all_of(_dirty.begin(), _dirty.end(), [](const DirtyRegion& r) { return r.arrived; });
  const bool moreComing =
      _incoming || _segmentBatchesBuilding > 0 || FountainGeometryLoader::instance().buildingCount() > 0;
  return onlyArrived && _arrivalPace.waits(moreComing);
}

// The loader tells a handed-over page in slices which of its strokes have
// their geometry already (a page opened again from the mesh cache has it
// for all): laid before, they would be laid as stand-ins and then again.
bool PageInkImage::_wholeLayingWaits() const { return _stale && _sorting; }

// Every row of the backing, or the pixels of its rows that dirty regions
// touch.
std::vector<QRect> PageInkImage::_bandsToLay(const Placement& placement, bool patch) const {
  std::vector<QRect> dirtyPixels;
  if (patch) {
    for (const DirtyRegion& region : _dirty) dirtyPixels.push_back(backingPixelsOf(placement, region.area));
  }
  std::vector<QRect> bands;
  for (int top = 0; top < placement.size.height(); top += InkRasterJob::bandRows) {
    const QRect rows(0, top, placement.size.width(), std::min(InkRasterJob::bandRows, placement.size.height() - top));
    QRect pixels = patch ? QRect() : rows;
    for (const QRect& dirty : dirtyPixels) pixels |= dirty & rows;
    if (!pixels.isEmpty()) bands.push_back(pixels);
  }
  return bands;
}

// Where strokes changed while a patch was laid: the UI thread may have laid
// them again since, and else they are laid again anyway; the patch, laid
// from what they were, must not cover them.
QRegion PageInkImage::_editedPixelsSinceRaster() const {
  QRegion edited;
  for (const DirtyRegion& region : _dirtySinceRaster) {
    if (!region.arrived) edited += backingPixelsOf(_backing->placement, region.area);
  }
  return edited;
}

// A backing at the placement that needs only its dirty regions laid again
// is patched; any other is laid whole. The workers pick the strokes of
// each band from a list of their shapes.
void PageInkImage::_startRaster(const Placement& placement) {
  _wanted = placement;
  if (_rasterising) return;
  _pendingOverAsDirty();
  const bool patch = _backing && !_stale && _backing->placement == placement;
  _rasterising = true;
  _arrivalPace.layingStarted();
  _dirtySinceRaster.clear();
  _staleSinceRaster = false;
  const QTransform toImage = placement.pageToImage();
  std::vector<QRect> bands = _bandsToLay(placement, patch);
  InkRasterJob::Pieces pieces = _piecesFor(bands, toImage, patch);
  // What is noted from here on, even at once as the workers hand back what
  // they finished, is not laid by this raster.
  const quint64 laidUpTo = _dirtyRevision;
  auto job = std::make_shared<InkRasterJob>(toImage, std::move(pieces), std::move(bands));
  std::vector<QFuture<void>> laying =
      patch ? InkRasterJob::layPatch(job, !_backing->markers.isNull(), !_backing->ink.isNull())
            : InkRasterJob::layWhole(job, placement.size);
  // After the bands, which the workers take first.
  _buildQueuedSegments();
  [](PageInkImage* self, std::weak_ptr<bool> alive, std::shared_ptr<InkRasterJob> job,
     std::vector<QFuture<void>> laying, Placement placement, bool patch, quint64 laidUpTo) -> QCoro::Task<void> {
    bool done = true;
    try {
      for (QFuture<void>& band : laying) co_await band;
    } catch (...) {
      done = false;
      tk::ErrorRouter::report(std::current_exception(), QStringLiteral("绘制页面墨迹失败 (page ink image)"));
    }
    co_await tk::nextLoopTurn();
    if (alive.expired()) co_return;
    // A patch is pasted into the backing's own pixels: while a worker
    // resamples them, that would first copy the whole backing here.
    while (done && patch) {
      std::optional<QFuture<void>> reading = self->_workerReadingBacking();
      // A task that ended lets the pixels go, though its owner may not have
      // heard of it yet.
      if (!reading || reading->isFinished()) break;
      try {
        co_await *reading;
      } catch (...) {
        // The copy reports its own failure.
      }
      if (alive.expired()) co_return;
    }
    self->_rasterising = false;
    self->_arrivalPace.layingEnded();
    if (done && !self->_staleSinceRaster) self->_rasterDone(job, placement, patch, laidUpTo);
    if (self->_onChanged) self->_onChanged();
  }(this, _alive, job, std::move(laying), placement, patch, laidUpTo);
}

// A patch lays the regions noted up to its revision, but for the pixels of
// strokes changed since; a whole backing replaces one laid before whatever
// was noted since, which is laid again on it.
void PageInkImage::_rasterDone(const std::shared_ptr<InkRasterJob>& job, const Placement& placement, bool patch,
                               quint64 laidUpTo) {
  const Inked inked{job->inkedMarkers(), job->inkedInk()};
  if (patch) {
    job->pasteInto(_backing->markers, _backing->ink, placement.size, _editedPixelsSinceRaster());
    _backing->inked.add(inked);
    std::erase_if(_dirty, [&](const DirtyRegion& region) { return region.revision <= laidUpTo; });
  } else {
    if (_backing) {
      releaseOnInkWorker(std::move(_backing->markers));
      releaseOnInkWorker(std::move(_backing->ink));
    }
    _backing = Backing{placement, job->markers(), job->ink(), inked};
    _stale = false;
    _dirty = std::move(_dirtySinceRaster);
  }
  _dirtySinceRaster.clear();
}

// Laying the backing again at the zoom a view rests at gathers every stroke
// of the page: in a turn of its own, so that the frame that found the rest
// shows at once. A gesture begun meanwhile keeps the backing as it is.
void PageInkImage::_startRasterAfterThisFrame(const Placement& placement) {
  if (_rasterQueued) return;
  _rasterQueued = true;
  QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(_alive), placement] {
    if (alive.expired()) return;
    _rasterQueued = false;
    if (!_interactionActive) _startRaster(placement);
  });
}

std::optional<QFuture<void>> PageInkImage::_workerReadingBacking() const {
  for (const ResampledImageCopy* copy : {&_resampledMarkers, &_resampledInk}) {
    if (copy->isResampling()) return copy->resamplingTask();
  }
  return std::nullopt;
}

// Pixel for pixel where it lies exactly, whatever the device's own pixel
// ratio adds; else resampled. Only the inked part of each image: a layer
// without ink costs nothing.
void PageInkImage::_drawBacking(QPainter& canvas, ImageResampling resampling) {
  struct Layer {
    const QImage& image;
    const QRect& inked;
    QPainter::CompositionMode mode;
    ResampledImageCopy& resampled;
  };
  const QTransform imageToDevice = _backing->placement.imageToDevice(canvas.deviceTransform());
  const QPainter::CompositionMode blend = canvas.compositionMode();
  for (const Layer& layer :
       {Layer{_backing->markers, _backing->inked.markers, markerBlend(_options.darkMode), _resampledMarkers},
        Layer{_backing->ink, _backing->inked.ink, QPainter::CompositionMode_SourceOver, _resampledInk}}) {
    if (layer.image.isNull() || layer.inked.isEmpty()) continue;
    const QRect part = drawnPartOf(layer.image, layer.inked);
    if (part.isEmpty()) continue;
    canvas.setCompositionMode(layer.mode);
    layer.resampled.draw(canvas, imageToDevice, layer.image, part, resampling);
  }
  canvas.setCompositionMode(blend);
}

// Clipped to the device pixels the page touches, as the backing is, so that
// the ink does not change when the backing arrives.
void PageInkImage::_paintDirect(QPainter& canvas, const StrokeRenderOptions& options) const {
  canvas.save();
  const QTransform device = canvas.deviceTransform();
  if (device.isInvertible()) {
    canvas.setClipRect(device.inverted().mapRect(QRectF(device.mapRect(_pageRect).toAlignedRect())),
                       Qt::IntersectClip);
  }
  StrokeRenderer().renderStrokes(canvas, _strokes, options);
  canvas.restore();
}

void PageInkImage::paint(QPainter& canvas, const Overlays& overlays) {
  _paintedExactly = false;
  const QTransform device = canvas.deviceTransform();
  const bool raster = paintsScaledRasterImage(canvas);
  if (!raster) {
    _paintDirect(canvas, _options);
  } else {
    const std::optional<Placement> wanted = Placement::covering(_pageRect, canvas);
    const bool usable = _backing && !_stale;
    const bool exact = usable && wanted && _backing->placement.servesAs(*wanted, device);
    if (exact && !_dirty.empty()) _pendingOverAsDirty();
    if (exact && !_dirty.empty() && _repairable()) _repair();
    if (exact && !_pendingOver.empty()) _layPendingOver();
    const bool settled = exact && _dirty.empty() && _pendingOver.empty();
    const bool moved = usable && !exact;
    const PlacementRest::Hold hold =
        moved && wanted ? _rest.hold(*wanted, _interactionActive) : PlacementRest::Hold::rested;
    if (usable) {
      _drawBacking(canvas, hold == PlacementRest::Hold::moving ? ImageResampling::nearest : ImageResampling::smooth);
      _paintedExactly = settled;
    } else if (_strokes.size() <= kDirectStrokeLimit) {
      _paintDirect(canvas, _renderOptions());
    }
    if (!settled && wanted && !_interactionActive && !(_rasterising && _wanted == wanted) &&
        hold == PlacementRest::Hold::rested) {
      if (moved) {
        _startRasterAfterThisFrame(*wanted);
      } else if (!_arrivalsWait(exact) && !_wholeLayingWaits()) {
        _startRaster(*wanted);
      }
    }
  }
  _live.paintAmong(canvas, overlays.liveStrokes, _options);
  if (overlays.lassoPreview) overlays.lassoPreview(canvas);
  if (overlays.eraserTrail) overlays.eraserTrail(canvas);
}

QRegion PageInkImage::liveRegion(const std::vector<DrawPathInfo>& liveStrokes, const QTransform& device, QSize size) {
  QRegion drawnWhole;
  for (const DrawPathInfo& stroke : liveStrokes) {
    if (!LiveStrokeLayer::draws(stroke)) drawnWhole += device.mapRect(StrokeRenderer::inkBounds(stroke)).toAlignedRect().adjusted(-1, -1, 1, 1);
  }
  const QRegion changed = _live.advance(device, size, liveStrokes) + drawnWhole + _liveDrawnWhole;
  _liveDrawnWhole = drawnWhole;
  return changed;
}
