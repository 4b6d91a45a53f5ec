/*
 * Keeps canvas content as tiles: images of square grid cells at power-of-two scales, and previews
 * over ground no cell shows yet. _paintScene() drives a frame: it brings shown images up to date,
 * copies the cells if all are ready, and else paints older tiles, records what is missing and
 * paints the rest directly within a budget. Recordings become images on workers through
 * _buildImage(), which then asks for another frame by onChanged. The advance methods carry tiles
 * to a new revision with their changes queued. _bytes must follow each change of a tile's
 * recording or images.
 */
#include "utils/canvas_tile_cache.h"

#include "folira/drawpath/banded_image_copy.h"
#include "folira/drawpath/device_placement.h"
#include "folira/drawpath/ink_workers.h"
#include "folira/drawpath/scaled_raster_canvas.h"
#include "toolkit/async/value_or_reported.h"
#include "utils/canvas_tile_rects.h"

#include <QCoreApplication>
#include <QPainterPath>
#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <map>

using namespace canvas_tile_rects;

namespace {

// Each use divides this by a raster scale to get scene units: at scale 4 the margin is half a
// unit. It brings in items just outside an area whose antialiased edges reach into it.
constexpr double recordMarginPixels = 2;

QRectF boundingRectOf(const std::vector<QRectF>& rects) {
  // At least one rectangle is required, as front() of an empty vector is undefined.
  QRectF bounds = rects.front();
  for (const QRectF& rect : rects) bounds = bounds.united(rect);
  return bounds;
}

bool meetsAny(const QRectF& area, const std::vector<QRectF>& rects) {
  return std::any_of(rects.begin(), rects.end(), [&](const QRectF& rect) { return overlaps(area, rect); });
}

// Four bytes per pixel, as in the premultiplied ARGB32 images made here; a 1000 by 500 image
// counts 2,000,000. The cast comes before the product, so large sizes do not overflow int.
qint64 imageBytes(const QImage& image) { return qint64(image.width()) * image.height() * 4; }

QPainterPath pathOf(const std::vector<QRectF>& rects) {
  // The rectangles must not overlap: a painter path fills odd-even by default, so ground under two
  // of them would fall outside the clip made from it.
  QPainterPath path;
  for (const QRectF& rect : rects) path.addRect(rect);
  return path;
}

double quantise(double scale) {
  // Rounds up to a power of two, so that within the limits an image at this scale is shrunk or
  // copied for display but not enlarged: 1.5 gives 2, and 0.3 gives 0.5. The divisor is ln 2.
  return std::pow(2.0, std::ceil(std::log(std::clamp(scale, 0.125, 64.0)) / 0.6931471805599453));
}

// Widgets have no frame clock: all painting of one event-loop turn is one
// frame, and the frame ends once the loop is idle again.
quint64 currentFrame() {
  static quint64 frame = 0;
  static bool endPending = false;
  // The first call of a turn queues the timer that ends the frame; later calls in that turn find
  // endPending set and get the same number.
  if (!endPending) {
    endPending = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
      ++frame;
      endPending = false;
    });
  }
  return frame;
}

// Lays items in scene units on a painter of image pixels.
using Lay = CanvasTileCache::DetachedLay;

QImage laidImage(const QRectF& recordRect, double scale, int width, int height, const Lay& lay) {
  // Only the top left of recordRect is used; the caller gives the size in pixels. With the left
  // edge at 10 and scale 2, scene x 15 lands on pixel 10.
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
  painter.translate(-recordRect.left(), -recordRect.top());
  lay(painter);
  return image;
}

// The image with items laid over it, as they would lie had they been in
// the picture it was laid from.
QImage layOver(QImage image, const Lay& lay, QPointF origin, double scale) {
  // The image shares its pixels with the one the tile goes on showing. Painting detaches it first,
  // so the shown image stays as it was; an image moved in as the sole owner is painted in place.
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
  painter.translate(-origin.x(), -origin.y());
  lay(painter);
  return image;
}

// Each lay in turn, inside the rectangle a tile records.
template <typename Each>
Lay layingEachWithin(const QRectF& recordRect, Each each) {
  // Everything is captured by value, as the lay may run on a worker after the tile has changed or
  // gone. This clip replaces the painter's, so a lay that narrows it further has to intersect, as
  // the one in _recordPicture() does.
  return [recordRect, each = std::move(each)](QPainter& painter) {
    painter.setClipRect(recordRect);
    each(painter);
  };
}

// The image with its regions laid again from a picture of the items there:
// they are laid apart and copied in over whole pixels of the image, so that
// no edge of a region is blended twice.
QImage layPatch(QImage image, const Lay& lay, const std::vector<QRectF>& regions, QPointF origin, double scale) {
  QRegion pixels;
  for (const QRectF& region : regions) {
    // From scene units to pixels of the image, rounded outward: at origin 0 and scale 2, a region
    // from 1.2 to 3.3 becomes 2.4 to 6.6 and takes pixels 2 to 6.
    const QRectF device((region.topLeft() - origin) * scale, region.size() * scale);
    pixels += QRect(QPoint(int(std::floor(device.left())), int(std::floor(device.top()))),
                    QPoint(int(std::ceil(device.right())) - 1, int(std::ceil(device.bottom())) - 1));
  }
  // Regions may reach past the tile; what lies outside the image is cut off before the patch is
  // sized.
  pixels &= image.rect();
  const QRect bounds = pixels.boundingRect();
  if (bounds.isEmpty()) return image;
  // The patch starts at a whole pixel of the image, turned back into scene units, so that its
  // pixel grid falls on that of the image. The rectangle carries no size since laidImage() reads
  // only its corner.
  const QImage patch = laidImage(QRectF(origin + QPointF(bounds.topLeft()) / scale, QSizeF()), scale, bounds.width(),
                                 bounds.height(), lay);
  QPainter painter(&image);
  painter.setClipRegion(pixels);
  // Source replaces the old pixels, transparent ones included. With the default mode an item that
  // was removed would go on showing through the patch.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(bounds.topLeft(), patch);
  return image;
}

using RegionLays = std::vector<std::pair<QRectF, Lay>>;

// Added items first: the regions laid again hold them already. Restyled
// regions last, as their lays were taken last.
QImage layChanges(QImage image, const Lay& detachedOverlay, const Lay& patch, const std::vector<QRectF>& regions,
                  const RegionLays& restyled, QPointF origin, double scale) {
  if (detachedOverlay) image = layOver(std::move(image), detachedOverlay, origin, scale);
  if (!regions.empty()) image = layPatch(std::move(image), patch, regions, origin, scale);
  for (const auto& [region, lay] : restyled) image = layPatch(std::move(image), lay, {region}, origin, scale);
  return image;
}

// What a recording holds besides the shapes it shares with the host: about
// a pointer's worth per item.
constexpr qint64 recordedBytesPerItem = 64;

// Threads that lay added items into tiles: at the program's priority the
// thousands of strokes of a paste would take the core from the database
// thread storing them and from the frames.
QThreadPool& additionWorkers() {
  static QThreadPool& pool = InkWorkers::newIdlePool();
  return pool;
}

// Past a few, the regions after the first `kept` merge into their bounding
// rectangle.
void appendMerging(std::vector<QRectF>& regions, std::size_t kept, const QRectF& rect) {
  regions.push_back(rect);
  // The first `kept` entries belong to a recording or a raster under way, which counts them by
  // position and erases that many from the front when it is done. They must neither merge nor
  // move.
  const auto unkept = regions.begin() + std::ptrdiff_t(std::min(kept, regions.size()));
  if (std::size_t(regions.end() - unkept) <= CanvasTileCache::maxUnrecordedStaleRects) return;
  QRectF bounds = *unkept;
  for (auto region = unkept; region != regions.end(); ++region) bounds = bounds.united(*region);
  regions.erase(unkept, regions.end());
  regions.push_back(bounds);
}

// A raster that failed arrives as a null image.
QCoro::Task<void> awaitRaster(QFuture<QImage> job, std::weak_ptr<bool> alive, std::function<void(QImage)> done) {
  // The cache may be gone when the raster ends, and done holds a bare pointer to it: it is called
  // only while the token behind alive exists. The parameters are taken by value because the
  // coroutine outlives its caller.
  QImage image = co_await tk::valueOrReported(std::move(job), QStringLiteral("生成画布瓦片失败 (canvas tile cache)"));
  if (!alive.expired()) done(std::move(image));
}

}  // namespace

std::size_t CanvasTileCache::CellKeyHash::operator()(const CellKey& key) const noexcept {
  // The parts are folded in one after the other, each after a multiplication, so that their order
  // counts and column 1, row 2 does not simply cancel against column 2, row 1.
  std::size_t seed = qHash(key.scope);
  for (std::size_t part : {std::hash<double>()(key.gridScale), std::hash<qint64>()(key.column),
                           std::hash<qint64>()(key.row), std::hash<quint64>()(key.preview)}) {
    seed = seed * 1000003u ^ part;
  }
  return seed;
}

CanvasTileCache::CanvasTileCache(std::function<void()> onChanged) : onChanged(std::move(onChanged)) {
  // Registered for releaseAllOffscreenResourcesForMemoryPressure(), which walks all live caches;
  // dispose() takes the entry out again.
  _instances.insert(this);
}

CanvasTileCache::~CanvasTileCache() { dispose(); }

// The grid follows the zoom at once, whereas resolveScale() lets the raster scale wait. Until that
// scale is committed, cells of the new grid are asked for at the old raster scale.
double CanvasTileCache::_resolveGridScale(double displayScale) { return quantise(displayScale); }

double CanvasTileCache::resolveScale(double displayScale) {
  const double quantised = quantise(displayScale);
  // On the first paint nothing older is on screen to bridge the delay, so a scope that wants sharp
  // content gets its raster scale right away.
  if (!_displayScale && !_sharpScopes.empty()) _rasterScale = quantised;
  // An unchanged display scale must not restart the timer, or a steady run of frames would put the
  // commit off for good.
  if (_displayScale == displayScale) return _rasterScale;
  _displayScale = displayScale;
  _targetRasterScale = quantised;
  // While an interaction goes on only the target is noted; setInteractionActive(false) starts the
  // timer for it.
  if (!_interactionActive) _scheduleScaleUpdate();
  return _rasterScale;
}

void CanvasTileCache::_scheduleScaleUpdate() {
  // Replacing the timer starts the delay over, so the raster scale changes once the zoom has
  // rested for scaleCommitDelayMs.
  _scaleTimer = std::make_unique<QTimer>();
  _scaleTimer->setSingleShot(true);
  QObject::connect(_scaleTimer.get(), &QTimer::timeout, _callbacks.get(), [this] {
    if (_disposed || _interactionActive || _targetRasterScale == _rasterScale) return;
    _rasterScale = _targetRasterScale;
    if (onChanged) onChanged();
  });
  _scaleTimer->start(scaleCommitDelayMs);
}

void CanvasTileCache::_afterFrame(std::function<void()> action) {
  // A zero timer fires when the event loop comes round again, thus after the painting of this
  // turn. With _callbacks as its context it is dropped if that object is destroyed first.
  QTimer::singleShot(0, _callbacks.get(), std::move(action));
}

void CanvasTileCache::_noteFrame() {
  // One reset is queued per frame, by whichever call comes first, and it clears the three counters
  // together.
  if (_frameResetPending) return;
  _frameResetPending = true;
  _afterFrame([this] {
    _frameResetPending = false;
    _recordsThisFrame = 0;
    _recordNanos = 0;
    _directItemsThisFrame = 0;
  });
}

bool CanvasTileCache::_hasRecordingBudget() {
  // This only asks. _recordPicture() and _takeRestyles() charge the count and the time afterwards,
  // so the last recording let through may run past recordNanosPerFrame; a caller with several
  // recordings to make has to ask before each.
  _noteFrame();
  return _pendingTilePictureCount() < maxPendingPictures && _recordsThisFrame < maxRecordsPerFrame &&
         _recordNanos < recordNanosPerFrame;
}

bool CanvasTileCache::_takeDirectItems(std::size_t count) {
  _noteFrame();
  // All or nothing: with 10 items left, a hole of 12 is refused and takes none, so a later hole of
  // 8 still fits.
  if (_directItemsThisFrame + count > maxDirectItemsPerFrame) return false;
  _directItemsThisFrame += count;
  return true;
}

int CanvasTileCache::_pendingTilePictureCount() const {
  // Previews are not counted, so those waiting for their image do not keep cells from being
  // recorded.
  return static_cast<int>(std::count_if(_tiles.begin(), _tiles.end(), [](const auto& entry) {
    return !entry.second.preview && _holdsRecording(entry.second);
  }));
}

int CanvasTileCache::_formalEntryCount() const {
  return static_cast<int>(
      std::count_if(_tiles.begin(), _tiles.end(), [](const auto& entry) { return !entry.second.preview; }));
}

int CanvasTileCache::debugPreviewCount() const { return debugTileCount() - _formalEntryCount(); }

CanvasTileCache::Recording CanvasTileCache::_recordPicture(const FoundItems& items, bool fullQuality,
                                                           const QRectF& recordRect,
                                                           const std::vector<QRectF>& coverage) {
  ++_recordsThisFrame;
  QElapsedTimer watch;
  watch.start();
  // items.lay() is called here, while the capture is set up, and that is what the watch times; the
  // lay it returns is played later, possibly on a worker. A preview passes its coverage as a
  // further clip, and an empty one leaves the record rectangle as the only clip. For the byte
  // count, 1000 items stand for 64,000 bytes.
  Recording recording{layingEachWithin(recordRect,
                                       [lay = items.lay(fullQuality), clip = pathOf(coverage)](QPainter& painter) {
                                         if (!clip.isEmpty()) painter.setClipPath(clip, Qt::IntersectClip);
                                         if (lay) lay(painter);
                                       }),
                      qint64(items.count) * recordedBytesPerItem};
  _recordNanos += watch.nsecsElapsed();
  return recording;
}

CanvasTileCache::Tile CanvasTileCache::_record(const QString& scope, const FoundItems& items, const QRectF& cellRect,
                                                qint64 revision, double gridScale, double rasterScale) {
  const QRectF recordRect = grown(cellRect, recordMarginPixels / rasterScale);
  // The tile starts with a recording and no image, so it shows nothing until a raster comes in.
  // Its coverage is the cell alone: the margin is drawn into the image but does not count as
  // ground the tile shows. The new serial tells this tile from earlier ones under the same key.
  Tile tile{revision, scope, cellRect, recordRect, gridScale, _recordPicture(items, true, recordRect), {}, {}, {},
             false, false, {cellRect}, ++_nextSerial, {}, 0};
  _bytes += _tileBytes(tile);
  return tile;
}

// The overlay and the patch are recorded together, each of all its
// changes: the image shows none of them yet.
bool CanvasTileCache::_recordPatch(const CellKey& key, const AreaQuery& query, double rasterScale) {
  Tile* tile = _tiles.find(key);
  // False sends the caller on to record the whole cell: there is no image to patch, no change is
  // left to record, or the image is coarser than the view needs, and a patch is laid at the
  // image's own scale.
  if (!tile || !tile->image ||
      (tile->staleRecorded == tile->staleRects.size() && tile->additionsRecorded == tile->additions.size()) ||
      !tile->rasterScale || *tile->rasterScale < _effectiveRasterScale(*tile, rasterScale)) {
    return false;
  }
  _bytes -= _tileBytes(*tile);
  tile->picture.reset();
  if (!tile->staleRects.empty()) {
    const auto items = _itemsOfStaleRegions(*tile, query);
    // Where all items of the changed regions are gone, a recording that lays nothing is still
    // needed: layPatch() then replaces the regions with transparent pixels.
    tile->picture = items ? _recordPicture(*items, true, tile->recordRect) : Recording{[](QPainter&) {}, 0};
  }
  // A copy, as more changes may be queued before the raster ends. staleRecorded and
  // additionsRecorded say how many entries from the front of each list this recording holds.
  tile->patchRegions = tile->staleRects;
  tile->staleRecorded = tile->staleRects.size();
  _dropOverlay(*tile);
  if (!tile->additions.empty()) tile->detachedOverlay = _detachedOverlayOf(*tile);
  tile->additionsRecorded = tile->additions.size();
  _bytes += _tileBytes(*tile);
  if (_rasterSlotFree()) _buildImage(key, rasterScale);
  return true;
}

std::optional<CanvasTileCache::FoundItems> CanvasTileCache::_itemsOfStaleRegions(const Tile& tile,
                                                                                const AreaQuery& query) {
  // The regions are cut to the tile and then grown, so that items next to a region that reach into
  // it are laid too. The query gets both the bounding rectangle and the single regions, since the
  // former may span much unchanged ground.
  const double margin = recordMarginPixels / *tile.rasterScale;
  std::vector<QRectF> reach;
  for (const QRectF& rect : tile.staleRects) reach.push_back(grown(intersection(rect, tile.recordRect), margin));
  return query(boundingRectOf(reach), &reach);
}

// What a worker would lay of the tile's changes, laid here at once: the
// image then shows the whole revision. A raster still on its way is left to
// come to nothing.
void CanvasTileCache::_layChangesIntoImage(Tile& tile, const std::optional<FoundItems>& staleItems) {
  _bytes -= _tileBytes(tile);
  // Moved out, so that the painting below copies the pixels only if something else, such as the
  // kept earlier image, still shares them.
  QImage image = std::move(*tile.image);
  const double scale = *tile.rasterScale;
  const QPointF origin = tile.imageRect.topLeft();
  if (!tile.additions.empty()) _layAdditions(image, tile);
  if (!tile.staleRects.empty()) {
    const QRectF recordRect = tile.recordRect;
    const Lay lay = [&](QPainter& painter) {
      painter.setClipRect(recordRect);
      if (staleItems) staleItems->paint(painter, true);
    };
    image = layPatch(std::move(image), lay, tile.staleRects, origin, scale);
  }
  tile.image = std::move(image);
  _forgetPendingChanges(tile);
  // The raster's completion compares serials, so a new one makes its late image be dropped; it was
  // laid over the image before these changes. Restyles it had taken stay listed, and with
  // restylesTaken back at 0 a later raster can take them.
  if (_rasteringSerials.contains(tile.serial)) {
    tile.serial = ++_nextSerial;
    tile.restylesTaken = 0;
  }
  _bytes += _tileBytes(tile);
}

// Frames of a drag or a pan may follow each other without a turn of the
// event loop in between, where a worker's image would come in: changed
// regions painted directly until then would cost every one of those frames
// the items there. Additions that workers lay show their cheap stand-ins
// meanwhile instead.
void CanvasTileCache::_layChangesIntoShownImages(const QString& scope, qint64 revision, const QRectF& visibleRect,
                                                 double rasterScale, const AreaQuery& query) {
  for (auto& [key, tile] : _tiles) {
    // Tiles out of view, and images coarser than the view needs, are passed over; _paintScene()
    // has the latter recorded as a whole.
    if (tile.preview || tile.scope != scope || tile.revision != revision || !tile.image || !tile.rasterScale ||
        (tile.staleRects.empty() && tile.additions.empty()) || !overlaps(tile.bounds, visibleRect) ||
        *tile.rasterScale < _effectiveRasterScale(tile, rasterScale)) {
      continue;
    }
    if (tile.staleRects.empty() && _detachAdditions(key, tile, rasterScale)) continue;
    _layChangesIntoImage(tile, tile.staleRects.empty() ? std::nullopt : _itemsOfStaleRegions(tile, query));
  }
}

void CanvasTileCache::paint(const QString& scope, const CellKey& key, const FoundItems& items,
                            const QRectF& cellRect, qint64 revision, double gridScale, double rasterScale) {
  if (_disposed) return;
  _emptyCells.erase(key);
  _emptyCellScopes.erase(key);
  std::optional<Tile> tile;
  // The tile is taken out of the map, updated, and put back as the newest. One of another revision
  // is released here, so its bytes leave the count and a new recording takes its place.
  if (Tile held; _tiles.take(key, held)) {
    if (held.revision == revision) {
      tile = std::move(held);
    } else {
      _supersededKeys.erase(key);
      _release(held);
    }
  }
  if (!tile) {
    // Without budget the cell stays without a tile, and a later frame has to ask again.
    if (!_hasRecordingBudget()) {
      _scheduleWarmup();
      return;
    }
    tile = _record(scope, items, cellRect, revision, gridScale, rasterScale);
  } else if (tile->image && (tile->staleRecorded < tile->staleRects.size() ||
                             tile->additionsRecorded < tile->additions.size() ||
                             (!_holdsRecording(*tile) && _needsRaster(*tile, rasterScale)))) {
    if (_hasRecordingBudget()) {
      _bytes -= _tileBytes(*tile);
      // The whole cell is recorded, not a patch, and the empty patchRegions is how _buildImage()
      // recognises that. The recording shows every change queued so far, hence both counters move
      // to the end of their lists and the overlay goes. Until the raster is in, the old image and
      // its lists stay as they are.
      tile->picture = _recordPicture(items, true, tile->recordRect);
      tile->patchRegions.clear();
      tile->staleRecorded = tile->staleRects.size();
      _dropOverlay(*tile);
      tile->additionsRecorded = tile->additions.size();
      _bytes += _tileBytes(*tile);
    } else {
      _scheduleWarmup();
    }
  }
  // Asked before the tile is moved into the map, since it must not be read afterwards.
  const bool wantsRaster = _wantsImage(*tile, rasterScale);
  _tiles.insertNewest(key, std::move(*tile));
  if (_rasterSlotFree() && wantsRaster) _buildImage(key, rasterScale);
  _scheduleEviction();
}

// The edge limit is of the tile's own area, the record margin on top: a
// cell is laid at its grid's scale, which a view at that scale copies.
double CanvasTileCache::_effectiveRasterScale(const Tile& tile, double requested) const {
  if (tile.sharp) return requested;
  const double longest = std::max(tile.bounds.width(), tile.bounds.height());
  // Keeps the longer edge within the pixel limit: with a limit of 1000 pixels, a tile 500 units
  // long is capped at scale 2 whatever is requested. Sharp tiles are exempt.
  return std::min(requested, (tile.preview ? maxImageEdgePreview : maxImageEdge) / longest);
}

bool CanvasTileCache::_needsRaster(const Tile& tile, double requested) const {
  // Recorded changes that the image does not show yet call for a raster whatever its scale;
  // otherwise only a missing or too coarse one does.
  if ((tile.picture && tile.staleRecorded > 0) || tile.detachedOverlay) return true;
  return !tile.rasterScale || *tile.rasterScale < _effectiveRasterScale(tile, requested);
}

void CanvasTileCache::_buildImage(const CellKey& key, double requested) {
  Tile* tile = _tiles.find(key);
  // A tile gets a raster for a recording it holds or for restyled regions that wait. All the
  // conditions are checked here, so callers may ask freely and a call that cannot start does
  // nothing.
  if (!tile || !(_holdsRecording(*tile) || _restylesWaiting(*tile))) return;
  // Formal rasters wait until panning or zooming ends, and for the scale
  // the zoom settles at when that lays them finer: laid before it, they
  // would be recorded and laid again once it comes.
  if ((!tile->preview && (_interactionActive || _laysFinerOnceScaleCommits(*tile, requested))) ||
      _rasteringSerials.contains(tile->serial)) {
    return;
  }
  // Restyles alone have a limit of their own on how many run at once, and they need recording
  // budget, because taking their lays happens in this frame.
  const bool restyleOnly = !_holdsRecording(*tile);
  if (restyleOnly && _restylingSerials.size() >= restylesInFlight) return;
  if (restyleOnly && !_hasRecordingBudget()) {
    _scheduleWarmup();
    return;
  }
  // Entered before the job exists: a formal tile's job starts after the frame, and a second call
  // within the frame must already find the tile taken.
  _rasteringSerials.insert(tile->serial);
  if (restyleOnly) _restylingSerials.insert(tile->serial);
  // Changes are laid over the image at the image's own scale.
  const bool whole = tile->picture && tile->patchRegions.empty();
  const double scale = whole ? _effectiveRasterScale(*tile, requested) : *tile->rasterScale;
  // Rounded up to whole pixels and at least one: 10.3 units at scale 2 are 20.6 and take 21
  // pixels. The image then spans 10.5 units, which is why imageRect is computed from the pixels
  // when it comes in.
  const int width = std::max(1, static_cast<int>(std::ceil(tile->recordRect.width() * scale)));
  const int height = std::max(1, static_cast<int>(std::ceil(tile->recordRect.height() * scale)));
  // Everything the job and its completion need is copied from here on, as the tile may change,
  // move or go before they run.
  const quint64 serial = tile->serial;
  const Lay recorded = tile->picture ? tile->picture->lay : Lay();
  const std::size_t freshened = tile->staleRecorded;
  const std::size_t laidAdditions = tile->additionsRecorded;
  // A whole picture takes no restyles along: restylesTaken stays 0, so the completion erases none
  // and they wait for a later raster. The same holds when a patch finds the budget spent.
  const RegionLays restyled = whole || !_hasRecordingBudget() ? RegionLays() : _takeRestyles(*tile);
  // Workers that give way to the UI thread: a frame waits for no image.
  std::function<QFuture<QImage>()> job =
      whole ? std::function([=, recordRect = tile->recordRect] {
        return InkWorkers::run(InkWorkers::backingPriority,
                               [=] { return laidImage(recordRect, scale, width, height, recorded); });
      })
            : std::function([=, image = *tile->image, detachedOverlay = tile->detachedOverlay,
                             regions = tile->patchRegions, origin = tile->imageRect.topLeft()] {
                const auto lay = [=] { return layChanges(image, detachedOverlay, recorded, regions, restyled, origin, scale); };
                return detachedOverlay || !restyled.empty() ? QtConcurrent::run(&additionWorkers(), lay)
                                                            : InkWorkers::run(InkWorkers::backingPriority, lay);
              });
  const auto done = [this, key, serial, scale, width, height, freshened, laidAdditions](QImage image) {
    _rasteringSerials.erase(serial);
    _restylingSerials.erase(serial);
    Tile* current = _disposed ? nullptr : _tiles.find(key);
    // The key alone is not enough, as the tile under it may have been replaced or its image
    // changed meanwhile; both give it another serial, and the late image is then dropped.
    if (current && current->serial == serial) {
      // Only the restyles this raster took are erased, and none if it failed, so that they are
      // taken again.
      current->restyledRects.erase(current->restyledRects.begin(),
                                   current->restyledRects.begin() +
                                       std::ptrdiff_t(image.isNull() ? 0 : current->restylesTaken));
      current->restylesTaken = 0;
      if (!image.isNull()) {
        _bytes -= _tileBytes(*current);
        current->picture.reset();
        current->patchRegions.clear();
        // Changes that arrived during the raster lie behind the ones it laid. If it laid three
        // regions and a fourth was added since, the first three go and the fourth remains.
        current->staleRects.erase(current->staleRects.begin(),
                                  current->staleRects.begin() +
                                      std::ptrdiff_t(std::min(freshened, current->staleRects.size())));
        // What is left counts as not recorded, so a later frame records it over the new image.
        current->staleRecorded = 0;
        _dropOverlay(*current);
        current->additions.erase(current->additions.begin(),
                                 current->additions.begin() +
                                     std::ptrdiff_t(std::min(laidAdditions, current->additions.size())));
        current->additionsRecorded = 0;
        current->image = std::move(image);
        // From the pixel size rather than the record rectangle, so that each pixel covers exactly
        // 1 / scale units.
        current->imageRect = QRectF(current->recordRect.left(), current->recordRect.top(), width / scale, height / scale);
        current->rasterScale = scale;
        _bytes += _tileBytes(*current);
        _evictIfNeeded();
      } else {
        current->rasterScale = scale;
      }
    }
    // Called even when the image was dropped or failed: a raster slot is free again, and the next
    // frame can use it.
    if (!_disposed && onChanged) onChanged();
  };
  _startRaster(tile->preview, std::move(job), done);
}

// A formal tile's image is made once the frame that asks for it ends: a
// worker on the frame's core would take the time the frame has left.
// Previews start now, as the frames of a pan may follow each other without
// a turn of the event loop.
void CanvasTileCache::_startRaster(bool now, std::function<QFuture<QImage>()> job, std::function<void(QImage)> done) {
  if (now) {
    awaitRaster(job(), _alive, std::move(done));
    return;
  }
  // job is a function that returns a future rather than the future itself, so that no worker
  // starts before it is called here. The cache may have been disposed in between.
  _afterFrame([this, job = std::move(job), done = std::move(done)]() mutable {
    if (!_disposed) awaitRaster(job(), _alive, std::move(done));
  });
}

// Visible previews first, then the visible cells, then any other tile.
void CanvasTileCache::_startPendingRaster(const std::vector<SceneCell>& cells, qint64 revision, double rasterScale) {
  if (_disposed) return;
  // The cells must not be empty. They come row by row, so the first and the last are opposite
  // corners and their union spans the whole block.
  const QRectF span = cells.front().rect.united(cells.back().rect);
  std::vector<std::pair<CellKey, double>> wanted;
  for (const auto& [key, tile] : _tiles) {
    if (tile.preview && tile.scope == cells.front().key.scope && tile.revision == revision &&
        overlaps(tile.bounds, span) && _holdsRecording(tile) && _needsRaster(tile, tile.scale)) {
      wanted.emplace_back(key, tile.scale);
    }
  }
  for (const SceneCell& cell : cells) {
    const Tile* tile = _tiles.find(cell.key);
    if (tile && tile->revision == revision && _wantsImage(*tile, rasterScale)) {
      wanted.emplace_back(cell.key, rasterScale);
    }
  }
  for (const auto& [key, tile] : _tiles) {
    if (!tile.preview && _holdsRecording(tile) && _needsRaster(tile, tile.scale)) wanted.emplace_back(key, tile.scale);
  }
  // Collected first, then started in order until the slots run out. A visible cell can be listed
  // twice; once its raster has started, the second call finds the serial at work and returns.
  for (const auto& [key, scale] : wanted) {
    if (!_rasterSlotFree()) return;
    _buildImage(key, scale);
  }
}

// An image that lies on the device's pixels is copied pixel for pixel;
// one at another scale is resampled. A recording is never played here: it
// would cost the frame every item recorded in it.
void CanvasTileCache::_paintTileResource(QPainter& canvas, const Tile& tile, const QRectF& clip) const {
  canvas.save();
  // Intersected, as _paintTileRegions() may have set a clip of several regions already.
  canvas.setClipRect(clip, Qt::IntersectClip);
  const std::optional<DevicePlacement> placement =
      tile.image && tile.rasterScale && paintsScaledRasterImage(canvas)
          ? std::optional(DevicePlacement{*tile.rasterScale, tile.imageRect.topLeft(), tile.image->size()})
          : std::nullopt;
  if (placement && placement->liesExactlyUnder(canvas.deviceTransform())) {
    drawImageInBands(canvas, placement->imageToDevice(canvas.deviceTransform()), *tile.image);
  } else if (tile.image) {
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas.drawImage(tile.imageRect, *tile.image);
  }
  canvas.restore();
}

void CanvasTileCache::_paintTileRegions(QPainter& canvas, const Tile& tile, const std::vector<QRectF>& regions) const {
  // One region is clipped as a rectangle and needs no path. Several go into one path, so that the
  // image is drawn once under it instead of once per region.
  if (regions.size() == 1) {
    _paintTileResource(canvas, tile, regions.front());
    return;
  }
  canvas.save();
  canvas.setClipPath(pathOf(regions), Qt::IntersectClip);
  _paintTileResource(canvas, tile, tile.bounds);
  canvas.restore();
}

// As a worker would lay the lays taken of them: the same painter state and
// clip over the same pixels.
void CanvasTileCache::_layAdditions(QImage& image, const Tile& tile) {
  // Capturing the tile by reference is fine here, since layOver() plays the lay before it returns.
  const Lay lay = layingEachWithin(tile.recordRect, [&](QPainter& painter) {
    for (const auto& addition : tile.additions) addition->painter(painter, tile.recordRect);
  });
  image = layOver(std::move(image), lay, tile.imageRect.topLeft(), *tile.rasterScale);
}

void CanvasTileCache::_layAdditionsIntoImage(Tile& tile) {
  // A raster under way started from an image without these additions and lays its own set. Laying
  // them here as well would put them into an image that its completion replaces, with the list
  // already empty.
  if (tile.additions.empty() || !tile.image || !tile.rasterScale || _rasteringSerials.contains(tile.serial)) return;
  _bytes -= _tileBytes(tile);
  _layAdditions(*tile.image, tile);
  tile.additions.clear();
  tile.additionsRecorded = 0;
  _dropOverlay(tile);
  _bytes += _tileBytes(tile);
}

bool CanvasTileCache::_allLaidByWorkers(const Tile& tile) {
  // The check for an empty list is needed because all_of() is true of no elements.
  return !tile.additions.empty() && std::all_of(tile.additions.begin(), tile.additions.end(), [](const auto& addition) {
    return static_cast<bool>(addition->standIn);
  });
}

CanvasTileCache::DetachedLay CanvasTileCache::_detachedOverlayOf(const Tile& tile) {
  // The lays are taken now and owned by the overlay, so a worker can play it without touching the
  // tile or its additions. Their order is that in which the additions came, which keeps later
  // items on top.
  std::vector<Lay> lays;
  for (const auto& addition : tile.additions) {
    if (Lay lay = addition->detached(tile.recordRect)) lays.push_back(std::move(lay));
  }
  return layingEachWithin(tile.recordRect, [lays = std::move(lays)](QPainter& painter) {
    for (const Lay& lay : lays) lay(painter);
  });
}

bool CanvasTileCache::_detachAdditions(const CellKey& key, Tile& tile, double rasterScale) {
  // True means that the additions are left to workers, so the caller must not lay them itself.
  // That holds also when no overlay is taken now: because there is no image yet, a recording of
  // the whole tile is held, or all additions are recorded already.
  if (!_allLaidByWorkers(tile)) return false;
  const bool wholePicture = tile.picture && tile.patchRegions.empty();
  if (!tile.image || !tile.rasterScale || wholePicture || tile.additionsRecorded == tile.additions.size()) return true;
  _bytes -= _tileBytes(tile);
  tile.detachedOverlay = _detachedOverlayOf(tile);
  tile.additionsRecorded = tile.additions.size();
  _bytes += _tileBytes(tile);
  if (_rasterSlotFree()) _buildImage(key, rasterScale);
  return true;
}

void CanvasTileCache::_dropOverlay(Tile& tile) { tile.detachedOverlay = {}; }

// Each region apart: the items of overlapping regions would be laid twice
// into one patch. Taking the lays is one recording of the frame's budget.
std::vector<std::pair<QRectF, CanvasTileCache::DetachedLay>> CanvasTileCache::_takeRestyles(Tile& tile) {
  if (!_restylesWaiting(tile)) return {};
  ++_recordsThisFrame;
  QElapsedTimer watch;
  watch.start();
  const double margin = recordMarginPixels / *tile.rasterScale;
  RegionLays restyled;
  for (const QRectF& region : tile.restyledRects) {
    // Items are asked for from a slightly larger area than the region, while the patch later
    // replaces only the region's own pixels.
    Lay items = (*tile.restyleItems)(grown(intersection(region, tile.recordRect), margin));
    restyled.emplace_back(region, layingEachWithin(tile.recordRect, [items = std::move(items)](QPainter& painter) {
                            if (items) items(painter);
                          }));
  }
  // Marks how many entries from the front the raster has in hand. appendMerging() leaves those
  // apart when more restyles arrive, and the completion erases exactly that many.
  tile.restylesTaken = restyled.size();
  _recordNanos += watch.nsecsElapsed();
  return restyled;
}

void CanvasTileCache::_paintAdditions(QPainter& canvas, const Tile& tile, const std::vector<QRectF>& regions) const {
  if (tile.additions.empty() || !tile.rasterScale) return;
  // The margin keeps additions whose bounds end just outside the regions but whose edges reach in.
  const QRectF area = grown(boundingRectOf(regions), recordMarginPixels / *tile.rasterScale);
  canvas.save();
  if (regions.size() == 1) {
    canvas.setClipRect(regions.front(), Qt::IntersectClip);
  } else {
    canvas.setClipPath(pathOf(regions), Qt::IntersectClip);
  }
  for (const auto& addition : tile.additions) {
    if (overlaps(addition->bounds, area)) (addition->standIn ? addition->standIn : addition->painter)(canvas, area);
  }
  canvas.restore();
}

bool CanvasTileCache::paintCached(QPainter& canvas, const CellKey& key, qint64 revision, const QRectF& cellRect,
                                  double rasterScale) {
  // A cell known to hold nothing counts as painted. take() removes the entry, and only one of this
  // revision is put back, as the newest; an outdated one stays out and its place is erased below,
  // which keeps the two maps in step.
  if (qint64 emptyRevision; _emptyCells.take(key, emptyRevision)) {
    if (emptyRevision == revision) {
      _emptyCells.insertNewest(key, emptyRevision);
      return true;
    }
  }
  _emptyCellScopes.erase(key);
  // touch() makes the tile the most recently shown, which puts it last in line for eviction.
  Tile* tile = _tiles.touch(key);
  if (!tile || tile->revision != revision) return false;
  _paintTileResource(canvas, *tile, cellRect);
  if (_rasterSlotFree() && _wantsImage(*tile, rasterScale)) _buildImage(key, rasterScale);
  return true;
}

// True when this frame need not record the cell. That asks less than _isDisplayReady(): a
// recording whose image is still being made is enough here.
bool CanvasTileCache::_isCached(const CellKey& key, qint64 revision, double rasterScale) const {
  if (const qint64* empty = _emptyCells.find(key); empty && *empty == revision) return true;
  const Tile* tile = _tiles.find(key);
  if (!tile || tile->revision != revision) return false;
  // With changes queued, all of them must be in the recordings; one region or addition more than
  // was recorded makes the cell count as not cached.
  if (!tile->staleRects.empty() || !tile->additions.empty()) {
    return (tile->staleRects.empty() || (tile->picture && tile->staleRecorded == tile->staleRects.size())) &&
           tile->additionsRecorded == tile->additions.size();
  }
  return tile->picture || !_needsRaster(*tile, rasterScale);
}

// True when the image alone shows the cell at this revision and fine enough. _paintScene() ends
// older tiles and previews on the strength of it, so nothing may be pending.
bool CanvasTileCache::_isDisplayReady(const CellKey& key, qint64 revision, double rasterScale) const {
  if (const qint64* empty = _emptyCells.find(key); empty && *empty == revision) return true;
  const Tile* tile = _tiles.find(key);
  return tile && tile->revision == revision && tile->staleRects.empty() && tile->additions.empty() &&
         !_needsRaster(*tile, rasterScale);
}

std::vector<QRectF> CanvasTileCache::_freshCoverage(const Tile& tile) {
  // Changed regions are cut out of the coverage, so that the old image is not shown there and the
  // ground counts as open for direct painting.
  if (tile.staleRects.empty()) return tile.coverage;
  std::vector<QRectF> fresh;
  for (const QRectF& covered : tile.coverage) {
    const auto pieces = subtractRects(covered, tile.staleRects);
    fresh.insert(fresh.end(), pieces.begin(), pieces.end());
  }
  return fresh;
}

std::vector<QRectF> CanvasTileCache::_staleRectsIn(const QString& scope, qint64 revision,
                                                   const QRectF& visibleRect) const {
  std::vector<QRectF> stale;
  for (const auto& [key, tile] : _tiles) {
    if (tile.scope != scope || tile.revision != revision) continue;
    for (const QRectF& rect : tile.staleRects) {
      // A changed rectangle is listed by each tile it meets and may reach far past it, so only the
      // part inside the tile and the view is reported. Parts from a cell and a preview can still
      // overlap; _normalizeCoverage() resolves that.
      const QRectF part = intersection(intersection(rect, tile.bounds), visibleRect);
      if (!isEmpty(part)) stale.push_back(part);
    }
  }
  return stale;
}

void CanvasTileCache::_remove(const CellKey& key) {
  // Erases from _tiles, so callers collect their keys first and do not call it inside a loop over
  // the map. A key without a tile is accepted.
  _supersededKeys.erase(key);
  if (Tile tile; _tiles.take(key, tile)) _release(tile);
}

void CanvasTileCache::_release(const Tile& tile) { _bytes -= _tileBytes(tile); }

// An earlier image still sharing the pixels of the image costs nothing more.
qint64 CanvasTileCache::_tileBytes(const Tile& tile) {
  const qint64 picture = tile.picture ? tile.picture->bytes : 0;
  const qint64 image = tile.image ? imageBytes(*tile.image) : 0;
  // Right after _keepEarlierImage() both images share their pixels and a 1000 by 500 tile counts
  // 2,000,000 bytes; once the newer one is painted on, its cache key differs and the tile counts
  // 4,000,000.
  const bool earlierApart = tile.earlier && !(tile.image && tile.image->cacheKey() == tile.earlier->image.cacheKey());
  return picture + image + (earlierApart ? imageBytes(tile.earlier->image) : 0);
}

bool CanvasTileCache::_discardStaleSceneTiles(const QString& scope, qint64 revision) {
  // Tiles of any other revision go, later ones included. The result tells _paintScene() that shown
  // content was lost, for which it then fills holes at full quality.
  const auto stale = _keysWhere([&](const CellKey&, const Tile& tile) {
    return tile.scope == scope && tile.revision != revision;
  });
  for (const auto& key : stale) _remove(key);
  return !stale.empty();
}

void CanvasTileCache::invalidateRegions(const QString& scope, const std::vector<QRectF>& rects) {
  if (_disposed || rects.empty()) return;
  // Until a frame is complete again, the holes left by the dropped tiles are filled at full
  // quality.
  _sharpScopes.insert(scope);
  for (const auto& key : _keysWhere([&](const CellKey&, const Tile& tile) {
         // Tested against the record rectangle rather than the cell, since the margin is part of
         // the image too.
         return tile.scope == scope && meetsAny(tile.recordRect, rects);
       })) {
    _remove(key);
  }
  _dropEmptyCellsMeeting(scope, rects);
}

void CanvasTileCache::_dropEmptyCellsMeeting(const QString& scope, const std::vector<QRectF>& rects) {
  // Keys are gathered before erasing, as erasing would invalidate the loop's iterator.
  std::vector<CellKey> emptied;
  for (const auto& [key, place] : _emptyCellScopes) {
    if (place.first == scope && meetsAny(place.second, rects)) emptied.push_back(key);
  }
  for (const auto& key : emptied) {
    _emptyCells.erase(key);
    _emptyCellScopes.erase(key);
  }
}

// The regions are marked changed in each tile they meet: frames leave them out of the old image
// and paint them directly until they have been laid again.
void CanvasTileCache::advanceRevision(const QString& scope, qint64 revision, const std::vector<QRectF>& changedRects) {
  _advance(scope, revision, changedRects, true, [&](Tile& tile) {
    for (const QRectF& rect : changedRects) {
      if (overlaps(tile.recordRect, rect)) _markStale(tile, rect);
    }
  });
}

void CanvasTileCache::advanceRevisionByAdding(const QString& scope, qint64 revision,
                                              const std::vector<QRectF>& addedRects, AreaPainter added,
                                              AreaLayTaker detached, AreaPainter standIn) {
  // Without rectangles there is nothing to add and no bounds to take, but the tiles still have to
  // move on to the new revision.
  if (addedRects.empty()) return advanceRevision(scope, revision, addedRects);
  // One object shared by all tiles it touches, so the painters and what they hold exist once. It
  // lives until the last tile has laid it.
  const auto addition = std::make_shared<const Addition>(
      Addition{boundingRectOf(addedRects), std::move(added), std::move(detached), std::move(standIn)});
  _advance(scope, revision, addedRects, true, [&](Tile& tile) { _addOver(tile, addition); });
}

void CanvasTileCache::advanceRevisionByRestyling(const QString& scope, qint64 revision,
                                                 const std::vector<QRectF>& restyledRects, AreaLayTaker items) {
  // Each tile keeps one taker, the newest, and it serves all regions still waiting, those of
  // earlier restylings included.
  const auto taker = std::make_shared<const AreaLayTaker>(std::move(items));
  // What shows is no less sharp than before: no sharp transition starts.
  _advance(scope, revision, restyledRects, false, [&](Tile& tile) {
    for (const QRectF& rect : restyledRects) {
      if (!overlaps(tile.recordRect, rect)) continue;
      // Only formal tiles go on showing the old image until the restyled one is in; a preview has
      // the region painted directly like any other change.
      if (tile.preview) {
        _markStale(tile, rect);
      } else {
        appendMerging(tile.restyledRects, tile.restylesTaken, rect);
      }
    }
    tile.restyleItems = taker;
  });
}

void CanvasTileCache::_advance(const QString& scope, qint64 revision, const std::vector<QRectF>& rects,
                               bool sharpTransition, const std::function<void(Tile&)>& changeTile) {
  if (_disposed) return;
  std::vector<CellKey> dropped;
  for (auto& [key, tile] : _tiles) {
    if (tile.scope != scope) continue;
    const qint64 shown = tile.revision;
    // Set before _showEarlierImage(), which compares the kept image with the tile's new revision.
    // That image wins over the change lists, as it already shows the revision asked for.
    tile.revision = revision;
    if (_showEarlierImage(tile, shown) || !meetsAny(tile.recordRect, rects)) continue;
    if (tile.image) {
      // Has to precede changeTile(): the image kept stands for the revision shown until now,
      // without the changes about to be queued.
      if (_showsWhole(tile)) _keepEarlierImage(tile, shown);
      changeTile(tile);
    } else {
      // A tile that only holds a recording of the old revision has nothing to patch and is
      // recorded afresh. It is removed after the loop, as the loop runs over the map.
      dropped.push_back(key);
    }
  }
  for (const CellKey& key : dropped) _remove(key);
  if (!rects.empty()) {
    if (sharpTransition) _sharpScopes.insert(scope);
    _dropEmptyCellsMeeting(scope, rects);
  }
  // Empty cells that met a changed region are gone by now; the others are still empty and take the
  // new revision, which saves asking for their items again.
  for (const auto& [key, place] : _emptyCellScopes) {
    if (qint64* empty = _emptyCells.find(key); empty && place.first == scope) *empty = revision;
  }
}

void CanvasTileCache::_forgetPendingChanges(Tile& tile) {
  // Changes what _tileBytes() counts, so the caller takes the bytes off before and adds them
  // after. Restyled regions are not touched here, since not every caller has made them obsolete.
  tile.picture.reset();
  tile.patchRegions.clear();
  tile.staleRects.clear();
  tile.staleRecorded = 0;
  tile.additions.clear();
  tile.additionsRecorded = 0;
  _dropOverlay(tile);
}

bool CanvasTileCache::_showEarlierImage(Tile& tile, qint64 shownRevision) {
  if (!tile.earlier || tile.earlier->revision != tile.revision) return false;
  _bytes -= _tileBytes(tile);
  std::optional<ShownImage> replaced;
  // The two images change places: going from revision 8 back to 7 shows the kept image of 7 and
  // keeps that of 8, so a step forward again is as cheap. An image with changes still missing is
  // not kept.
  if (_showsWhole(tile)) replaced = ShownImage{shownRevision, std::move(*tile.image), tile.imageRect, *tile.rasterScale};
  tile.image = std::move(tile.earlier->image);
  tile.imageRect = tile.earlier->imageRect;
  tile.rasterScale = tile.earlier->rasterScale;
  tile.earlier = std::move(replaced);
  _forgetPendingChanges(tile);
  tile.restyledRects.clear();
  tile.restylesTaken = 0;
  // A raster on its way lays its changes over the image just replaced.
  tile.serial = ++_nextSerial;
  _bytes += _tileBytes(tile);
  return true;
}

// Past a few, additions not recorded yet count as changed regions, which
// frames paint directly, so that a frame lays only a few of them one by one.
void CanvasTileCache::_addOver(Tile& tile, const std::shared_ptr<const Addition>& addition) {
  tile.additions.push_back(addition);
  // Recorded additions stay where they are, as the raster that lays them erases them by count. The
  // rest turn into changed regions together and leave the list, so that none is shown twice.
  const auto unrecorded = tile.additions.begin() + std::ptrdiff_t(tile.additionsRecorded);
  if (std::size_t(tile.additions.end() - unrecorded) <= maxUnrecordedAdditions) return;
  for (auto added = unrecorded; added != tile.additions.end(); ++added) _markStale(tile, (*added)->bounds);
  tile.additions.erase(unrecorded, tile.additions.end());
}

// A sweep of the eraser changes thousands of small regions before the next
// frame, which would leave that many holes to cut out of the old image:
// past a few, the regions the picture does not show yet merge into their
// bounding rectangle, which only paints more directly.
void CanvasTileCache::_markStale(Tile& tile, const QRectF& rect) { appendMerging(tile.staleRects, tile.staleRecorded, rect); }

// A scope in this set has its holes filled at full quality rather than as previews; _paintScene()
// takes it out once all its visible cells are ready.
void CanvasTileCache::prepareSharpTransition(const QString& scope) {
  if (!_disposed) _sharpScopes.insert(scope);
}

void CanvasTileCache::setInteractionActive(bool active) {
  if (_disposed || active == _interactionActive) return;
  // During an interaction no cells are recorded and no formal tile gets a raster, and a scale
  // commit that was pending is called off.
  _interactionActive = active;
  _scaleTimer.reset();
  if (!active) {
    // The scale comes first: _scheduleWarmup() stays quiet while a commit is pending, as that
    // calls onChanged itself.
    _scheduleScaleUpdate();
    _scheduleWarmup();
  }
}

bool CanvasTileCache::_isVisible(const CellKey& key, const QRectF& bounds) const {
  // Superseded tiles may lie within the view but are covered by finer ones, so eviction may take
  // them.
  if (_supersededKeys.contains(key)) return false;
  const QRectF* visible = _visibleRects.find(key.scope);
  return visible && overlaps(bounds, *visible);
}

qint64 CanvasTileCache::releaseOffscreenResourcesForMemoryPressure() {
  if (_disposed) return 0;
  const qint64 before = _bytes;
  for (const auto& key : _keysWhere([&](const CellKey& k, const Tile& tile) { return !_isVisible(k, tile.bounds); })) {
    _remove(key);
  }
  // Visible tiles stay, but give up the image kept for a step back.
  for (auto& [key, tile] : _tiles) _dropEarlierImage(tile);
  return before - _bytes;
}

qint64 CanvasTileCache::releaseAllOffscreenResourcesForMemoryPressure() {
  qint64 released = 0;
  // Walks a copy, so that a cache registering or leaving meanwhile does not disturb the loop.
  for (CanvasTileCache* cache : std::set<CanvasTileCache*>(_instances)) {
    released += cache->releaseOffscreenResourcesForMemoryPressure();
  }
  return released;
}

int CanvasTileCache::debugImageCount() const {
  return static_cast<int>(
      std::count_if(_tiles.begin(), _tiles.end(), [](const auto& entry) { return entry.second.image.has_value(); }));
}

void CanvasTileCache::_scheduleEviction() {
  if (_disposed || _evictionPending) return;
  _evictionPending = true;
  // Once per frame and after it, when the views painted in it have been noted and count as
  // visible.
  _afterFrame([this] {
    _evictionPending = false;
    if (_disposed) return;
    _trimEmptyTiles();
    _evictIfNeeded();
  });
}

void CanvasTileCache::_trimEmptyTiles() {
  while (static_cast<int>(_emptyCells.size()) > maxEmptyCells) {
    std::optional<CellKey> doomed;
    for (const auto& [key, revision] : _emptyCells) {
      const auto place = _emptyCellScopes.find(key);
      const QRectF* visible = place == _emptyCellScopes.end() ? nullptr : _visibleRects.find(place->second.first);
      // A cell whose scope was not painted lately, or that lies outside its view, may go. If none
      // is left to drop, the loop ends above the limit, since dropping visible ones would only
      // have them queried again.
      if (!visible || !overlaps(place->second.second, *visible)) {
        doomed = key;
        break;
      }
    }
    if (!doomed) return;
    _emptyCells.erase(*doomed);
    _emptyCellScopes.erase(*doomed);
  }
}

void CanvasTileCache::_keepEarlierImage(Tile& tile, qint64 shownRevision) {
  _bytes -= _tileBytes(tile);
  tile.earlier = ShownImage{shownRevision, *tile.image, tile.imageRect, *tile.rasterScale};
  _bytes += _tileBytes(tile);
}

void CanvasTileCache::_dropEarlierImage(Tile& tile) {
  if (!tile.earlier) return;
  _bytes -= _tileBytes(tile);
  tile.earlier.reset();
  _bytes += _tileBytes(tile);
}

// Earlier images go before any tile, the least recently shown first.
void CanvasTileCache::_evictIfNeeded() {
  for (auto& [key, tile] : _tiles) {
    if (_bytes <= maxBytes) break;
    _dropEarlierImage(tile);
  }
  while (_formalEntryCount() > maxTiles || _bytes > maxBytes) {
    std::optional<CellKey> doomed;
    for (const auto& [key, tile] : _tiles) {
      if (_isVisible(key, tile.bounds)) continue;
      if (tile.preview) {
        doomed = key;
        break;
      }
      // The oldest tile out of view is the choice unless a preview out of view turns up further
      // on. Visible tiles are not taken, so both limits can be exceeded when the view alone needs
      // more.
      if (!doomed) doomed = key;
    }
    if (!doomed) return;
    _remove(*doomed);
  }
}

// A raster in flight repaints when it comes in, and so does the scale a
// zoom settles at.
void CanvasTileCache::_scheduleWarmup() {
  // Equal sizes mean that all rasters under way are restyles, which are entered in both sets;
  // those do not hold the warm-up back.
  if (_rasteringSerials.size() == _restylingSerials.size() && !_scaleCommitPending()) _scheduleRecordingTurn();
}

bool CanvasTileCache::_scaleCommitPending() const {
  // A timer whose target equals the present scale would change nothing and does not count.
  return _scaleTimer && _scaleTimer->isActive() && _targetRasterScale != _rasterScale;
}

bool CanvasTileCache::_laysFinerOnceScaleCommits(const Tile& tile, double requested) const {
  // Compares the capped scales: when the zoom goes from 1 to 2, a tile that its edge limit holds
  // at 1 gains nothing by waiting and is laid now.
  return _scaleCommitPending() &&
         _effectiveRasterScale(tile, requested) < _effectiveRasterScale(tile, _targetRasterScale);
}

// The next frame, on the turn after this one: cells of the view that this
// frame had no time to record get recorded in the idle time after a zoom,
// not in the frame that follows it, whatever workers are making meanwhile.
void CanvasTileCache::_scheduleRecordingTurn() {
  if (_disposed || _warmupPending) return;
  _warmupPending = true;
  _afterFrame([this] {
    _warmupPending = false;
    if (!_disposed && onChanged) onChanged();
  });
}

void CanvasTileCache::dispose() {
  if (_disposed) return;
  // Set first. Rasters and timers still on their way test it and leave the emptied cache alone,
  // and a second call returns at once.
  _disposed = true;
  _instances.erase(this);
  _scaleTimer.reset();
  _tiles = {};
  _bytes = 0;
  _emptyCells = {};
  _visibleRects = {};
  _supersededKeys.clear();
  _sharpScopes.clear();
  _emptyCellScopes.clear();
}

// Scene painting.

void CanvasTileCache::_markVisible(const QString& scope, const QRectF& visibleRect) {
  const quint64 frame = currentFrame();
  // The first view painted in a frame clears what earlier frames noted; further views in the same
  // frame add to it. So a scope no longer painted loses its protection from eviction.
  if (_frameTime != frame) {
    _visibleRects = {};
    _frameTime = frame;
  }
  // Erased and inserted again to make the scope the newest, so that trimming below drops others
  // first. Its superseded marks go too and are set anew by a complete frame.
  _visibleRects.erase(scope);
  _visibleRects.insertNewest(scope, visibleRect);
  std::erase_if(_supersededKeys, [&](const CellKey& key) { return key.scope == scope; });
  while (static_cast<int>(_visibleRects.size()) > maxVisibleScopes) _visibleRects.eraseOldest();
}

std::vector<CanvasTileCache::SceneCell> CanvasTileCache::_sceneCells(const QString& scope, const QRectF& visibleRect,
                                                                     double gridScale) const {
  // With cells of 512 pixels, say, and grid scale 2, an edge is 256 units, and a view from -10 to
  // 300 takes columns -1 to 1. floor() rather than truncation keeps negative coordinates in their
  // own cell. A view that ends exactly on a boundary takes the next cell too.
  const double edge = cellPixels / gridScale;
  std::vector<SceneCell> cells;
  const auto top = static_cast<qint64>(std::floor(visibleRect.top() / edge));
  const auto bottom = static_cast<qint64>(std::floor(visibleRect.bottom() / edge));
  const auto left = static_cast<qint64>(std::floor(visibleRect.left() / edge));
  const auto right = static_cast<qint64>(std::floor(visibleRect.right() / edge));
  for (qint64 row = top; row <= bottom; ++row) {
    for (qint64 column = left; column <= right; ++column) {
      cells.push_back({{scope, gridScale, column, row}, QRectF(column * edge, row * edge, edge, edge)});
    }
  }
  return cells;
}

void CanvasTileCache::_paintScene(QPainter& canvas, double displayScale, qint64 revision, const QString& scope,
                                  const QRectF& visibleRect, bool hasPreviewPainter, const AreaQuery& query) {
  if (_disposed || isEmpty(visibleRect)) return;
  // Noted before anything can evict, so that this view's tiles count as visible.
  _markVisible(scope, visibleRect);
  const double rasterScale = resolveScale(displayScale);
  const double gridScale = _resolveGridScale(displayScale);
  const std::vector<SceneCell> cells = _sceneCells(scope, visibleRect, gridScale);
  // Tiles that were not advanced to this revision show outdated content and go before coverage is
  // measured.
  if (_discardStaleSceneTiles(scope, revision)) _sharpScopes.insert(scope);
  const bool fullQualityHoles = _sharpScopes.contains(scope) || !hasPreviewPainter;
  _releaseReplacedVisibleTiles(scope, revision, visibleRect, gridScale);
  // Comes before the check for completeness, as an image whose changes are laid here can make its
  // cell ready in this very frame.
  _layChangesIntoShownImages(scope, revision, visibleRect, rasterScale, query);
  _startPendingRaster(cells, revision, rasterScale);

  const bool complete = std::all_of(cells.begin(), cells.end(), [&](const SceneCell& cell) {
    return _isDisplayReady(cell.key, revision, rasterScale);
  });
  if (complete) {
    _sharpScopes.erase(scope);
    // Older scales and previews are dropped only now that the cells fill the view; earlier they
    // would leave gaps.
    _removeObsoleteFormalTiles(scope, revision, visibleRect, gridScale);
    _removeCoveredPreviews(scope, revision, visibleRect);
    for (const SceneCell& cell : cells) paintCached(canvas, cell.key, revision, cell.rect, rasterScale);
    return;
  }

  // Without a canvas this only measures, and it counts tiles that hold a recording but no image
  // yet. Their ground needs no preview, though the painting pass below leaves it out of what is
  // drawn and it is then painted directly.
  std::vector<QRectF> covered = _paintPreviousTiles(nullptr, scope, revision, visibleRect, gridScale, rasterScale);
  const auto emptyBefore = _emptyCellRects(cells, revision);
  covered.insert(covered.end(), emptyBefore.begin(), emptyBefore.end());
  // Stale parts of tiles are painted directly below, not recorded again as
  // previews.
  const auto stale = _staleRectsIn(scope, revision, visibleRect);
  // Merged into rectangles that do not overlap, as the fallback paints each in turn and
  // translucent items would otherwise be blended twice.
  const auto changed = _normalizeCoverage(stale, displayScale, false);
  covered.insert(covered.end(), stale.begin(), stale.end());
  const std::vector<QRectF> holes = subtractRects(visibleRect, covered);
  if (!holes.empty() &&
      _recordHolePreviews(holes, covered, query, fullQualityHoles, revision, scope, rasterScale, displayScale)) {
    // Previews changed, so they are merged and trimmed before the tiles are painted. Cells are not
    // recorded in a frame that recorded previews; the warm-up brings a later frame for them.
    _compactVisiblePreviews(scope, revision, visibleRect, rasterScale, displayScale, query, fullQualityHoles);
    _trimPreviews();
    _scheduleEviction();
    std::vector<QRectF> drawn = _paintPreviousTiles(&canvas, scope, revision, visibleRect, gridScale, rasterScale);
    drawn.insert(drawn.end(), emptyBefore.begin(), emptyBefore.end());
    _paintDirectFallback(canvas, drawn, changed, query, fullQualityHoles, rasterScale, visibleRect);
    if (!_interactionActive) _scheduleWarmup();
    return;
  }

  std::vector<QRectF> drawn = _paintPreviousTiles(&canvas, scope, revision, visibleRect, gridScale, rasterScale);
  bool cellsLeft = false;
  if (!_interactionActive) {
    const double margin = recordMarginPixels / rasterScale;
    for (const SceneCell& cell : cells) {
      if (_isCached(cell.key, revision, rasterScale)) continue;
      // Asked for each cell, as every recording uses up budget. cellsLeft remembers that the loop
      // stopped for this reason.
      cellsLeft = !_hasRecordingBudget();
      if (cellsLeft) break;
      if (_recordPatch(cell.key, query, rasterScale)) continue;
      const auto items = query(grown(cell.rect, margin), nullptr);
      if (!items) {
        // The cell has become empty: its tile would show items that are gone, so it is removed and
        // the emptiness noted, which keeps later frames from asking again.
        _remove(cell.key);
        _markEmpty(cell.key, scope, cell.rect, revision);
        _scheduleEviction();
        continue;
      }
      paint(scope, cell.key, *items, cell.rect, revision, gridScale, rasterScale);
    }
  }
  // Collected again, because the loop may have found more empty cells, and those need no direct
  // painting either.
  const auto empty = _emptyCellRects(cells, revision);
  drawn.insert(drawn.end(), empty.begin(), empty.end());
  _paintDirectFallback(canvas, drawn, changed, query, fullQualityHoles, rasterScale, visibleRect);
  // When time or count ran out, the next turn goes on recording even while workers are busy. When
  // too many pictures are pending instead, more turns would not help; a finished raster asks for
  // the next frame.
  if (cellsLeft && _pendingTilePictureCount() < maxPendingPictures) {
    _scheduleRecordingTurn();
  } else if (!_interactionActive) {
    _scheduleWarmup();
  }
}

void CanvasTileCache::_markEmpty(const CellKey& key, const QString& scope, const QRectF& cellRect, qint64 revision) {
  _emptyCells.erase(key);
  _emptyCells.insertNewest(key, revision);
  // The scope and rectangle are kept beside the revision so that changed regions can find the
  // cell; both maps must hold the same keys.
  _emptyCellScopes.insert_or_assign(key, std::make_pair(scope, cellRect));
}

std::vector<QRectF> CanvasTileCache::_emptyCellRects(const std::vector<SceneCell>& cells, qint64 revision) const {
  std::vector<QRectF> rects;
  for (const SceneCell& cell : cells) {
    if (const qint64* empty = _emptyCells.find(cell.key); empty && *empty == revision) rects.push_back(cell.rect);
  }
  return rects;
}

std::vector<QRectF> CanvasTileCache::_paintPreviousTiles(QPainter* canvas, const QString& scope, qint64 revision,
                                                         const QRectF& visibleRect, double gridScale,
                                                         double rasterScale) {
  // Returns the ground claimed by tiles, in order of preference: the current grid, then the best
  // other scale, images before recordings, and previews last. With a canvas it also paints them,
  // and then tiles without an image claim nothing.
  std::vector<CellKey> current, previews;
  std::map<double, std::vector<CellKey>> others;
  std::vector<double> otherOrder;
  for (const auto& [key, tile] : _tiles) {
    if (tile.scope != scope || tile.revision != revision || !overlaps(tile.bounds, visibleRect)) continue;
    if (tile.preview) {
      previews.push_back(key);
    } else if (tile.scale == gridScale) {
      current.push_back(key);
      continue;
    }
    if (!others.contains(tile.scale)) otherOrder.push_back(tile.scale);
    others[tile.scale].push_back(key);
  }
  // The other grid that shows most of the view; nearer octaves win ties.
  std::optional<double> best;
  double bestArea = -1;
  for (double scale : otherOrder) {
    double area = 0;
    for (const auto& key : others[scale]) {
      const QRectF part = intersection(_tiles.find(key)->bounds, visibleRect);
      if (!isEmpty(part)) area += part.width() * part.height();
    }
    // Distance is counted in octaves: at grid scale 2, scale 1 is one away and 8 is two, so with
    // equal area 1 wins.
    const bool nearer = best && std::abs(std::log2(scale / gridScale)) < std::abs(std::log2(*best / gridScale));
    if (area > bestArea || (area == bestArea && nearer)) {
      best = scale;
      bestArea = area;
    }
  }
  std::vector<CellKey> order;
  const auto addWhere = [&](const std::vector<CellKey>& keys, bool withImage) {
    for (const auto& key : keys) {
      if (_tiles.find(key)->image.has_value() == withImage) order.push_back(key);
    }
  };
  const std::vector<CellKey> bestKeys = best ? others[*best] : std::vector<CellKey>{};
  addWhere(current, true);
  addWhere(bestKeys, true);
  addWhere(current, false);
  addWhere(bestKeys, false);
  addWhere(previews, true);
  addWhere(previews, false);

  std::vector<QRectF> claimed;
  if (canvas) {
    canvas->save();
    canvas->setClipRect(visibleRect, Qt::IntersectClip);
  }
  for (const auto& key : order) {
    Tile& tile = *_tiles.find(key);
    // Playing a recording costs every item recorded in it, however little
    // of it shows: until its image is in, what shows of it is painted
    // directly.
    if (canvas && !tile.image) continue;
    std::vector<QRectF> regions;
    for (const QRectF& covered : _freshCoverage(tile)) {
      if (canvas) {
        const QRectF part = intersection(covered, visibleRect);
        if (!isEmpty(part)) {
          // Only what no earlier tile has claimed is painted, so translucent content is not
          // blended twice where tiles overlap.
          const auto pieces = subtractRects(part, claimed);
          regions.insert(regions.end(), pieces.begin(), pieces.end());
        }
      }
      claimed.push_back(covered);
    }
    if (canvas && !regions.empty()) {
      if (!_detachAdditions(key, tile, rasterScale)) _layAdditionsIntoImage(tile);
      _paintTileRegions(*canvas, tile, regions);
      _paintAdditions(*canvas, tile, regions);
      if (_rasterSlotFree() && _holdsRecording(tile) && _needsRaster(tile, rasterScale)) _buildImage(key, rasterScale);
    }
  }
  if (canvas) {
    canvas->restore();
    // Marked as recently shown after the loop, in the order painted, so the last ones painted end
    // up newest.
    for (const auto& key : order) _tiles.touch(key);
  }
  return claimed;
}

// What changed shows in the frame it changed in; of the ground no tile
// shows yet, a hole of more items than the frame may still paint stays
// empty until a worker's image of it comes in.
void CanvasTileCache::_paintDirectFallback(QPainter& canvas, const std::vector<QRectF>& covered,
                                           const std::vector<QRectF>& changed, const AreaQuery& query,
                                           bool fullQuality, double rasterScale, const QRectF& visibleRect) {
  const auto paintIn = [&](const QRectF& area, bool budgeted) {
    // Asking a crowded page for the items of an area costs more than
    // painting a few: once the frame has painted all it may, none is asked.
    if (isEmpty(area) || (budgeted && _directItemsThisFrame >= maxDirectItemsPerFrame)) return;
    // Items are looked up in a slightly larger area, but the clip below is the area itself, so
    // neighbouring pieces do not paint over each other.
    const auto items = query(grown(area, recordMarginPixels / rasterScale), nullptr);
    if (!items || (budgeted && !_takeDirectItems(items->count))) return;
    canvas.save();
    canvas.setClipRect(area, Qt::IntersectClip);
    items->paint(canvas, fullQuality);
    canvas.restore();
  };
  for (const QRectF& hole : subtractRects(visibleRect, covered)) {
    if (isEmpty(hole)) continue;
    // Changed parts lie in these holes because _freshCoverage() keeps them out of what tiles
    // cover. They are painted whatever they cost; the remaining ground takes from the frame's
    // budget.
    for (const QRectF& edit : changed) paintIn(intersection(hole, edit), false);
    for (const QRectF& ground : subtractRects(hole, changed)) paintIn(ground, true);
  }
}

void CanvasTileCache::_releaseReplacedVisibleTiles(const QString& scope, qint64 revision, const QRectF& visibleRect,
                                                   double gridScale) {
  const double edge = cellPixels / gridScale;
  for (const auto& key : _keysWhere([&](const CellKey&, const Tile& tile) {
         if (tile.preview || tile.scope != scope || tile.revision != revision || tile.scale <= gridScale) return false;
         const QRectF part = intersection(tile.bounds, visibleRect);
         if (isEmpty(part)) return false;
         // The coarse cell under the top left corner of the visible part. Both scales are powers
         // of two, so a finer cell normally fits into one coarser cell; contains() confirms it
         // before the finer tile is given up.
         const CellKey holder{scope, gridScale, static_cast<qint64>(std::floor(part.left() / edge)),
                              static_cast<qint64>(std::floor(part.top() / edge))};
         const Tile* coarse = _tiles.find(holder);
         return coarse && coarse->revision == revision && coarse->image && coarse->bounds.contains(part);
       })) {
    _remove(key);
  }
}

void CanvasTileCache::_removeObsoleteFormalTiles(const QString& scope, qint64 revision, const QRectF& visibleRect,
                                                 double gridScale) {
  std::optional<double> fallback;
  for (const auto& [key, tile] : _tiles) {
    if (!tile.preview && tile.scope == scope && tile.revision == revision && tile.scale < gridScale) {
      // Of the coarser scales only the coarsest stays, as a backdrop for zooming out. At grid
      // scale 4 with tiles at 0.5, 1 and 8, those at 0.5 stay while those at 1 and 8 in the view
      // go.
      fallback = fallback ? std::min(*fallback, tile.scale) : tile.scale;
    }
  }
  for (const auto& key : _keysWhere([&](const CellKey&, const Tile& tile) {
         return !tile.preview && tile.scope == scope && tile.revision == revision && tile.scale != gridScale &&
                tile.scale != fallback && overlaps(tile.bounds, visibleRect);
       })) {
    _remove(key);
  }
  if (!fallback) return;
  for (const auto& [key, tile] : _tiles) {
    // The backdrop lies under finished cells, so it is marked as free for eviction although it is
    // within the view.
    if (!tile.preview && tile.scope == scope && tile.scale == *fallback) _supersededKeys.insert(key);
  }
  _scheduleEviction();
}

// Previews: cheap recordings that cover what no formal tile shows yet.

namespace {

// The limits of quantise() again; as a divisor the result is never zero.
double clampedScale(double scale) { return std::clamp(scale, 0.125, 64.0); }

}  // namespace

bool CanvasTileCache::_recordHolePreviews(const std::vector<QRectF>& holes, const std::vector<QRectF>& covered,
                                          const AreaQuery& query, bool fullQuality, qint64 revision,
                                          const QString& scope, double rasterScale, double displayScale) {
  std::vector<std::vector<QRectF>> groups;
  // Up to four holes get a preview each, so that one bounding image does not span the ground
  // between them. More share a single preview, which takes one recording of the budget.
  if (holes.size() <= 4) {
    for (const QRectF& hole : holes) groups.push_back({hole});
  } else {
    groups.push_back(holes);
  }
  bool recorded = false;
  for (const auto& group : groups) {
    // The margin reaches ahead into new ground, not back over what shows.
    std::vector<QRectF> grownHoles;
    for (const QRectF& hole : group) {
      const auto ahead = subtractRects(grown(hole, previewMarginPixels / clampedScale(displayScale)), covered);
      grownHoles.insert(grownHoles.end(), ahead.begin(), ahead.end());
    }
    // The call stands left of the ||, so that it runs for each group even after an earlier one was
    // recorded.
    recorded = _recordPreview(_normalizeCoverage(grownHoles, displayScale), query, fullQuality,
                              _sharpScopes.contains(scope), revision, rasterScale, scope) ||
               recorded;
  }
  return recorded;
}

// Within the frame's recording budget, as cells are recorded: what the
// budget leaves out is recorded on a later frame.
bool CanvasTileCache::_recordPreview(std::vector<QRectF> coverage, const AreaQuery& query, bool fullQuality,
                                     bool sharp, qint64 revision, double rasterScale, const QString& scope) {
  // The coverage must not be empty. False means that nothing was stored, and the ground is left to
  // the direct fallback of this frame.
  const QRectF bounds = boundingRectOf(coverage);
  if (isEmpty(bounds)) return false;
  if (!_hasRecordingBudget()) {
    _scheduleWarmup();
    return false;
  }
  const double margin = recordMarginPixels / rasterScale;
  // The single rectangles go along as a filter, as the bounding rectangle of scattered holes can
  // take in many items that none of them shows.
  std::vector<QRectF> filter;
  for (const QRectF& rect : coverage) filter.push_back(grown(rect, margin));
  const auto items = query(grown(bounds, margin), &filter);
  if (!items) return false;
  const QRectF recordRect = grown(bounds, margin);
  Recording recording = _recordPicture(*items, fullQuality, recordRect, coverage);
  const CellKey key = _storePreview({revision, scope, bounds, recordRect, rasterScale, std::move(recording), {}, {},
                                     {}, true, sharp, std::move(coverage), 0, {}, 0});
  // Started before the older previews go; a preview's raster begins at once even during a pan.
  if (_rasterSlotFree()) _buildImage(key, rasterScale);
  _removeReplacedPreviews(scope, revision, key);
  return true;
}

CanvasTileCache::CellKey CanvasTileCache::_storePreview(Tile tile) {
  tile.serial = ++_nextSerial;
  // Previews lie on no grid, so the serial in the last field is what makes their keys differ.
  const CellKey key{tile.scope, 0, 0, 0, tile.serial};
  _bytes += _tileBytes(tile);
  _tiles.insertNewest(key, std::move(tile));
  return key;
}

void CanvasTileCache::_removeReplacedPreviews(const QString& scope, qint64 revision, const CellKey& newKey) {
  const std::vector<QRectF> newCoverage = _tiles.find(newKey)->coverage;
  for (const auto& key : _keysWhere([&](const CellKey& k, const Tile& tile) {
         // An older preview goes only if each rectangle it covers lies wholly within the new
         // coverage; one that still shows a strip of its own stays.
         return k != newKey && tile.preview && tile.scope == scope && tile.revision == revision &&
                std::all_of(tile.coverage.begin(), tile.coverage.end(),
                            [&](const QRectF& rect) { return subtractRects(rect, newCoverage).empty(); });
       })) {
    _remove(key);
  }
}

void CanvasTileCache::_compactVisiblePreviews(const QString& scope, qint64 revision, const QRectF& visibleRect,
                                              double rasterScale, double displayScale, const AreaQuery& query,
                                              bool fullQuality) {
  const auto visible = _keysWhere([&](const CellKey&, const Tile& tile) {
    return tile.preview && tile.scope == scope && tile.revision == revision && overlaps(tile.bounds, visibleRect);
  });
  if (static_cast<int>(visible.size()) <= std::min(4, maxPreviews)) return;
  const QRectF area = grown(visibleRect, previewMarginPixels / clampedScale(rasterScale));
  std::vector<QRectF> claimed;
  bool sharp = false;
  for (const auto& key : visible) {
    const Tile& tile = *_tiles.find(key);
    for (const QRectF& covered : tile.coverage) {
      // Cut to the view and its margin: ground further out is given up, which keeps the merged
      // preview from growing with the length of a pan.
      const QRectF part = intersection(covered, area);
      if (!isEmpty(part)) claimed.push_back(part);
    }
    // One sharp preview makes the merged one sharp, so that no part of it loses resolution to the
    // edge limit.
    sharp = sharp || tile.sharp;
  }
  if (claimed.empty()) return;
  // The merged preview is recorded again from the items instead of from the
  // previews, whose images may still be on their way.
  if (!_recordPreview(_normalizeCoverage(claimed, displayScale, false), query, fullQuality, sharp, revision,
                      rasterScale, scope)) {
    // Without budget or items the old previews stay, so nothing that shows is lost.
    return;
  }
  // _recordPreview() may have removed some of these already, which _remove() accepts.
  for (const auto& merged : visible) _remove(merged);
}

void CanvasTileCache::_trimPreviews() {
  int excess = debugPreviewCount() - maxPreviews;
  if (excess <= 0) return;
  auto doomed = _keysWhere([&](const CellKey& key, const Tile& tile) {
    const QRectF* visible = _visibleRects.find(key.scope);
    return tile.preview && (!visible || !overlaps(tile.bounds, *visible));
  });
  // The rest follow those out of view, so previews in the view go only when dropping the others is
  // not enough.
  for (const auto& key : _keysWhere([](const CellKey&, const Tile& tile) { return tile.preview; })) {
    if (std::find(doomed.begin(), doomed.end(), key) == doomed.end()) doomed.push_back(key);
  }
  for (const auto& key : doomed) {
    if (excess-- <= 0) break;
    _remove(key);
  }
}

void CanvasTileCache::_removeCoveredPreviews(const QString& scope, qint64 revision, const QRectF& visibleRect) {
  for (const auto& key : _keysWhere([&](const CellKey&, const Tile& tile) {
         return tile.preview && tile.scope == scope && tile.revision == revision && overlaps(tile.bounds, visibleRect);
       })) {
    _remove(key);
  }
}

QRectF CanvasTileCache::_snapRectOutwardToPhysicalPixels(const QRectF& rect, double scale) {
  const double k = clampedScale(scale);
  // Outward to whole pixels: at scale 2 a span from 0.3 to 1.2 is 0.6 to 2.4 pixels, becomes 0 to
  // 3 and so 0 to 1.5 units.
  return QRectF(QPointF(std::floor(rect.left() * k) / k, std::floor(rect.top() * k) / k),
                QPointF(std::ceil(rect.right() * k) / k, std::ceil(rect.bottom() * k) / k));
}

std::vector<QRectF> CanvasTileCache::_normalizeCoverage(const std::vector<QRectF>& rects, double scale,
                                                        bool snapToPixels) {
  std::vector<QRectF> snapped;
  for (const QRectF& rect : rects) snapped.push_back(snapToPixels ? _snapRectOutwardToPhysicalPixels(rect, scale) : rect);
  // Turns overlapping rectangles into disjoint ones over the same ground by cutting it at every
  // left and right edge. Spans 0 to 10 and 5 to 15 of equal height give slabs 0 to 5, 5 to 10 and
  // 10 to 15, which join again into one rectangle from 0 to 15. A single rectangle needs none of
  // this.
  if (snapped.size() < 2) return snapped;
  std::vector<double> edges;
  for (const QRectF& rect : snapped) edges.insert(edges.end(), {rect.left(), rect.right()});
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  std::vector<QRectF> output;
  std::vector<std::pair<std::size_t, std::pair<double, double>>> previousSlab;  // output index, interval
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    const double x0 = edges[i], x1 = edges[i + 1];
    std::vector<QRectF> spanning;
    for (const QRectF& rect : snapped) {
      if (rect.left() <= x0 && rect.right() >= x1) spanning.push_back(rect);
    }
    std::sort(spanning.begin(), spanning.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    std::vector<std::pair<double, double>> intervals;
    for (const QRectF& rect : spanning) {
      // Sorted by top, so comparing with the last interval is enough; intervals that overlap or
      // touch become one.
      if (!intervals.empty() && rect.top() <= intervals.back().second) {
        intervals.back().second = std::max(intervals.back().second, rect.bottom());
      } else {
        intervals.emplace_back(rect.top(), rect.bottom());
      }
    }
    std::vector<std::pair<std::size_t, std::pair<double, double>>> slab;
    for (const auto& interval : intervals) {
      // Exact comparison works, as equal bounds are copies of the same input values. A match
      // widens the rectangle begun in an earlier slab instead of adding one.
      const auto same = std::find_if(previousSlab.begin(), previousSlab.end(),
                                     [&](const auto& entry) { return entry.second == interval; });
      if (same != previousSlab.end()) {
        output[same->first].setRight(x1);
        slab.push_back(*same);
      } else {
        output.push_back(QRectF(QPointF(x0, interval.first), QPointF(x1, interval.second)));
        slab.emplace_back(output.size() - 1, interval);
      }
    }
    // Only the slab directly to the left can be continued; one without intervals leaves the list
    // empty, so nothing is joined across a gap.
    previousSlab = std::move(slab);
  }
  return output;
}
