#pragma once

#include "folira/drawpath/insertion_ordered_map.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Rendered pieces of a painted scene, so that a view repaints thousands of
// strokes while panning and zooming without drawing each stroke every frame.
// The scene is cut into cells of a grid that follows the zoom; a cell with
// content gets a recording, the lay of its items that the host takes for a
// worker (plain data, so that closing and handing it over costs nothing),
// which a worker lays into a raster image. Cells not ready yet are drawn
// from tiles of other grids and from preview tiles recorded for the holes,
// or, while few items lie there, painted directly. Works within a byte and
// a tile budget, records at most two tiles and previews per frame within a
// time budget, paints a bounded number of items directly per frame, lays a
// few tiles at a time and gives up off-screen tiles under memory pressure.
// Scopes name drawing surfaces (hosts encode their scope record as text).
// For the UI thread only.
class CanvasTileCache {
 public:
  static constexpr qint64 maxBytes = 64LL * 1024 * 1024;
  static constexpr int maxTiles = 96;
  static constexpr int maxPreviews = 12;
  static constexpr int maxImageEdgePreview = 1024;
  static constexpr double previewMarginPixels = 128;
  static constexpr int maxPendingPictures = 8;
  static constexpr int maxRecordsPerFrame = 2;
  static constexpr qint64 recordNanosPerFrame = 2'000'000;
  // Items a frame paints itself, where no tile shows them yet: past these,
  // an area waits for the image a worker lays of it.
  static constexpr std::size_t maxDirectItemsPerFrame = 400;
  static constexpr int maxImageEdge = 512;
  static constexpr std::size_t rastersInFlight = 3;
  static constexpr std::size_t restylesInFlight = 2;
  static constexpr int maxVisibleScopes = 96;
  static constexpr int maxEmptyCells = 96;
  static constexpr double cellPixels = 512;
  static constexpr int scaleCommitDelayMs = 120;
  // Changed regions of a tile not yet in its picture, before they are
  // kept as their bounding rectangle.
  static constexpr std::size_t maxUnrecordedStaleRects = 16;
  // Additions over a tile's image not yet recorded, before they count as
  // changed regions.
  static constexpr std::size_t maxUnrecordedAdditions = 16;

  // A grid cell, or a preview tile when preview is not 0 (each preview has
  // a number of its own and equals only itself).
  struct CellKey {
    QString scope;
    double gridScale;
    qint64 column;
    qint64 row;
    quint64 preview = 0;
    friend bool operator==(const CellKey&, const CellKey&) = default;
  };

  // Paints the items it was made for; used to lay additions into images.
  using AreaPainter = std::function<void(QPainter& canvas, const QRectF& area)>;
  // Paints found items, at full quality or with the cheaper preview painter.
  using ItemsPainter = std::function<void(QPainter& canvas, bool fullQuality)>;
  // Lays items in scene units on any thread.
  using DetachedLay = std::function<void(QPainter& canvas)>;
  // Found items: painted on the frame's painter, or taken as a lay for a
  // worker, at full quality or as the cheaper preview; and how many.
  struct FoundItems {
    ItemsPainter paint;
    std::function<DetachedLay(bool fullQuality)> lay;
    std::size_t count = 0;
  };
  // The items that may draw inside an area (and, when given, inside one of
  // the rectangles of a coverage); none when there are none.
  using AreaQuery = std::function<std::optional<FoundItems>(const QRectF& area, const std::vector<QRectF>* coverage)>;
  // What an area painter lays in an area, taken on the UI thread as a lay
  // any thread may run.
  using AreaLayTaker = std::function<DetachedLay(const QRectF& area)>;

  explicit CanvasTileCache(std::function<void()> onChanged);
  ~CanvasTileCache();
  CanvasTileCache(const CanvasTileCache&) = delete;
  CanvasTileCache& operator=(const CanvasTileCache&) = delete;

  template <typename Item>
  using ItemPainter = std::function<void(QPainter&, const std::vector<Item>&)>;
  // What an item painter paints of the items, taken on the UI thread as a
  // lay any thread may run.
  template <typename Item>
  using ItemLay = std::function<DetachedLay(const std::vector<Item>&)>;

  // The painter draws in scene units; the display scale is device pixels
  // per scene unit. itemPainter, itemLay and query are the host's; query
  // answers the items that may draw inside a rectangle.
  // drawPreview, when given, is the cheaper painter of previews and holes,
  // and previewLay its lay; overlaps, when given, tells finer than the
  // query whether an item draws inside a rectangle.
  template <typename Item>
  void paintScene(QPainter& canvas, double displayScale, const ItemPainter<Item>& itemPainter,
                  const ItemLay<Item>& itemLay, const std::function<std::vector<Item>(const QRectF&)>& query,
                  qint64 revision, const QString& scope, const QRectF& visibleRect,
                  const ItemPainter<Item>& drawPreview = {},
                  const std::function<bool(const Item&, const QRectF&)>& overlaps = {},
                  const ItemLay<Item>& previewLay = {}) {
    _paintScene(canvas, displayScale, revision, scope, visibleRect, static_cast<bool>(drawPreview),
                [&](const QRectF& area, const std::vector<QRectF>* coverage) -> std::optional<FoundItems> {
                  auto items = std::make_shared<std::vector<Item>>(query(area));
                  if (coverage && overlaps) {
                    std::erase_if(*items, [&](const Item& item) {
                      return std::none_of(coverage->begin(), coverage->end(),
                                          [&](const QRectF& rect) { return overlaps(item, rect); });
                    });
                  }
                  if (items->empty()) return std::nullopt;
                  return FoundItems{
                      .paint =
                          [&itemPainter, &drawPreview, items](QPainter& painter, bool fullQuality) {
                            fullQuality || !drawPreview ? itemPainter(painter, *items) : drawPreview(painter, *items);
                          },
                      .lay =
                          [&itemLay, &previewLay, items](bool fullQuality) {
                            return fullQuality || !previewLay ? itemLay(*items) : previewLay(*items);
                          },
                      .count = items->size()};
                });
  }

  double resolveScale(double displayScale);
  // items: those of the cell, which its recording lays.
  void paint(const QString& scope, const CellKey& key, const FoundItems& items, const QRectF& cellRect,
             qint64 revision, double gridScale, double rasterScale);
  bool paintCached(QPainter& canvas, const CellKey& key, qint64 revision, const QRectF& cellRect, double rasterScale);
  void invalidateRegions(const QString& scope, const std::vector<QRectF>& rects);
  // A revision that changed only the given regions of a scope (a stroke
  // committed, erased or moved): all tiles carry over to the new revision.
  // A tile with an image keeps it, and until it is recorded and rasterised
  // again its image is left out there and the items there are painted
  // directly: a few items instead of a whole tile on the frame of the
  // commit. Other tiles and empty cells meeting the regions are dropped.
  // Painting a new revision without this drops every tile of the scope (a
  // theme or style change). A revision names what the scene shows: one that
  // comes back shows the images its tiles kept of it.
  void advanceRevision(const QString& scope, qint64 revision, const std::vector<QRectF>& changedRects);
  // A revision that only added items over the given regions, each laid
  // above everything it meets (the host knows when its painter does so):
  // tiles with an image keep showing all of it, and the first frame that
  // shows such a tile lays the added items into its image; while a worker
  // is laying that image, frames lay them over it. added paints the added
  // items that meet an area as the scene's item painter would, and detached
  // takes the lay of them for a worker. With standIn, workers lay the added
  // items into the images, and frames show each image with the stand-ins of
  // the items it does not show yet: a paste of thousands of items is laid
  // off the frame.
  void advanceRevisionByAdding(const QString& scope, qint64 revision, const std::vector<QRectF>& addedRects,
                               AreaPainter added, AreaLayTaker detached, AreaPainter standIn = {});
  // A revision that changed only how items the regions show look (ink
  // whose finished outline came in place of its stand-in): tiles keep
  // showing their images there, and workers lay the regions again from the
  // lays items takes of what meets an area, so that no frame lays them.
  // Preview tiles treat the regions as changed.
  void advanceRevisionByRestyling(const QString& scope, qint64 revision, const std::vector<QRectF>& restyledRects,
                                  AreaLayTaker items);
  void prepareSharpTransition(const QString& scope);
  void setInteractionActive(bool active);
  qint64 releaseOffscreenResourcesForMemoryPressure();
  static qint64 releaseAllOffscreenResourcesForMemoryPressure();
  int debugImageCount() const;
  int debugPreviewCount() const;
  // Formal tiles and previews.
  int debugTileCount() const { return static_cast<int>(_tiles.size()); }
  qint64 debugBytes() const { return _bytes; }
  void dispose();

  static double _resolveGridScale(double displayScale);
  // Disjoint rectangles of the same union, snapped outward to device pixels
  // when asked.
  static std::vector<QRectF> _normalizeCoverage(const std::vector<QRectF>& rects, double scale,
                                                bool snapToPixels = true);
  static QRectF _snapRectOutwardToPhysicalPixels(const QRectF& rect, double scale);

 private:
  struct CellKeyHash {
    std::size_t operator()(const CellKey& key) const noexcept;
  };

  struct Addition {
    QRectF bounds;
    AreaPainter painter;
    AreaLayTaker detached;
    AreaPainter standIn;
  };

  // An image that showed the whole tile at a revision.
  struct ShownImage {
    qint64 revision;
    QImage image;
    QRectF imageRect;
    double rasterScale;
  };

  // What a tile records of its items: their lay, and about what it holds.
  struct Recording {
    DetachedLay lay;
    qint64 bytes = 0;
  };

  struct Tile {
    qint64 revision;
    QString scope;
    QRectF bounds;
    QRectF recordRect;
    double scale;
    std::optional<Recording> picture;
    std::optional<QImage> image;
    QRectF imageRect;
    std::optional<double> rasterScale;
    bool preview = false;
    // A preview made in a sharp transition: laid at the raster scale asked
    // for, however large.
    bool sharp = false;
    std::vector<QRectF> coverage;
    // Tells this tile from a later one under the same key.
    quint64 serial;
    // Where the image no longer shows the revision, oldest first; the
    // first staleRecorded of them the picture shows already.
    std::vector<QRectF> staleRects;
    std::size_t staleRecorded = 0;
    // When not empty, the picture holds only the items of these regions, to
    // be laid over the image.
    std::vector<QRectF> patchRegions;
    // Items added over the image that it does not show yet, oldest first;
    // the first additionsRecorded of them the overlay holds, to be laid
    // over the image before the patch regions.
    std::vector<std::shared_ptr<const Addition>> additions;
    std::size_t additionsRecorded = 0;
    // The lays taken of those additions.
    DetachedLay detachedOverlay;
    // Where the image shows its items in an older look, oldest first; the
    // first restylesTaken of them a worker is laying again from the lays
    // restyleItems took.
    std::vector<QRectF> restyledRects;
    std::size_t restylesTaken = 0;
    std::shared_ptr<const AreaLayTaker> restyleItems;
    // The image of the last revision the tile showed whole before a change
    // met it, while memory allows: a revision that returns (a selection let
    // go unchanged gives the tiles its strokes back) shows it again at once
    // instead of laying thousands of items again.
    std::optional<ShownImage> earlier;
  };

  struct SceneCell {
    CellKey key;
    QRectF rect;
  };

  void _paintScene(QPainter& canvas, double displayScale, qint64 revision, const QString& scope,
                   const QRectF& visibleRect, bool hasPreviewPainter, const AreaQuery& query);
  bool _recordHolePreviews(const std::vector<QRectF>& holes, const std::vector<QRectF>& covered,
                           const AreaQuery& query, bool fullQuality, qint64 revision, const QString& scope,
                           double rasterScale, double displayScale);
  // Records the items that draw inside the coverage; false when there are
  // none.
  bool _recordPreview(std::vector<QRectF> coverage, const AreaQuery& query, bool fullQuality, bool sharp,
                      qint64 revision, double rasterScale, const QString& scope);
  void _removeReplacedPreviews(const QString& scope, qint64 revision, const CellKey& newKey);
  void _compactVisiblePreviews(const QString& scope, qint64 revision, const QRectF& visibleRect, double rasterScale,
                               double displayScale, const AreaQuery& query, bool fullQuality);
  void _trimPreviews();
  void _removeCoveredPreviews(const QString& scope, qint64 revision, const QRectF& visibleRect);
  CellKey _storePreview(Tile tile);
  void _markVisible(const QString& scope, const QRectF& visibleRect);
  std::vector<SceneCell> _sceneCells(const QString& scope, const QRectF& visibleRect, double gridScale) const;
  std::vector<QRectF> _paintPreviousTiles(QPainter* canvas, const QString& scope, qint64 revision,
                                          const QRectF& visibleRect, double gridScale, double rasterScale);
  // changed: disjoint regions of the view whose tiles do not show them as
  // they are now.
  void _paintDirectFallback(QPainter& canvas, const std::vector<QRectF>& covered, const std::vector<QRectF>& changed,
                            const AreaQuery& query, bool fullQuality, double rasterScale, const QRectF& visibleRect);
  // Takes count items off what the frame may still paint itself; false,
  // taking none, when they do not fit.
  bool _takeDirectItems(std::size_t count);
  std::vector<QRectF> _emptyCellRects(const std::vector<SceneCell>& cells, qint64 revision) const;
  void _releaseReplacedVisibleTiles(const QString& scope, qint64 revision, const QRectF& visibleRect, double gridScale);
  void _removeObsoleteFormalTiles(const QString& scope, qint64 revision, const QRectF& visibleRect, double gridScale);
  void _markEmpty(const CellKey& key, const QString& scope, const QRectF& cellRect, qint64 revision);

  // A tile whose image is laid at the scale asked for gets only its changed
  // regions recorded again, to be laid over its image: the few items there
  // instead of a whole cell. False when the tile needs a whole new picture.
  bool _recordPatch(const CellKey& key, const AreaQuery& query, double rasterScale);
  // The items that draw inside the changed regions of a tile with an image.
  static std::optional<FoundItems> _itemsOfStaleRegions(const Tile& tile, const AreaQuery& query);
  void _layChangesIntoImage(Tile& tile, const std::optional<FoundItems>& staleItems);
  // Of the visible tiles whose images lie at the scale asked for.
  void _layChangesIntoShownImages(const QString& scope, qint64 revision, const QRectF& visibleRect,
                                  double rasterScale, const AreaQuery& query);
  void _scheduleScaleUpdate();
  // Registers the end-of-frame reset of the frame's budgets.
  void _noteFrame();
  bool _hasRecordingBudget();
  Tile _record(const QString& scope, const FoundItems& items, const QRectF& cellRect, qint64 revision,
               double gridScale, double rasterScale);
  // Takes the lay of the items, clipped to the record rectangle and to the
  // coverage when one is given, as one recording of the frame's budget.
  Recording _recordPicture(const FoundItems& items, bool fullQuality, const QRectF& recordRect,
                           const std::vector<QRectF>& coverage = {});
  double _effectiveRasterScale(const Tile& tile, double requested) const;
  bool _needsRaster(const Tile& tile, double requested) const;
  void _buildImage(const CellKey& key, double requested);
  void _startRaster(bool now, std::function<QFuture<QImage>()> job, std::function<void(QImage)> done);
  void _startPendingRaster(const std::vector<SceneCell>& cells, qint64 revision, double rasterScale);
  void _paintTileResource(QPainter& canvas, const Tile& tile, const QRectF& clip) const;
  void _paintTileRegions(QPainter& canvas, const Tile& tile, const std::vector<QRectF>& regions) const;
  void _paintAdditions(QPainter& canvas, const Tile& tile, const std::vector<QRectF>& regions) const;
  // Once, instead of over the image on every frame until a worker has laid
  // them: a paste of thousands of strokes would lay them all on each frame
  // of the paste, and record them too.
  void _layAdditionsIntoImage(Tile& tile);
  // The lays of additions with stand-ins, for a worker to lay into the
  // image; false when some addition has no stand-in.
  bool _detachAdditions(const CellKey& key, Tile& tile, double rasterScale);
  static void _dropOverlay(Tile& tile);
  static bool _allLaidByWorkers(const Tile& tile);
  static DetachedLay _detachedOverlayOf(const Tile& tile);
  static void _layAdditions(QImage& image, const Tile& tile);
  // Moves the scope's tiles to the revision; changeTile changes each one
  // meeting the regions, where one without an image is dropped instead.
  // A sharp transition starts when the regions show other items now.
  void _advance(const QString& scope, qint64 revision, const std::vector<QRectF>& rects, bool sharpTransition,
                const std::function<void(Tile&)>& changeTile);
  static void _addOver(Tile& tile, const std::shared_ptr<const Addition>& addition);
  // A formal tile whose image shows all of its revision.
  static bool _showsWhole(const Tile& tile) {
    return !tile.preview && tile.image && tile.rasterScale && tile.staleRects.empty() && tile.additions.empty() &&
           tile.restyledRects.empty();
  }
  // Moving a tile from shownRevision to its revision: when its earlier image
  // shows that revision, it becomes the tile's image again and the image it
  // replaces, if it showed shownRevision whole, the earlier one. False when
  // there is none to show.
  // The tile's image holds every change: nothing is left to record or lay.
  static void _forgetPendingChanges(Tile& tile);
  bool _showEarlierImage(Tile& tile, qint64 shownRevision);
  // Of a tile that shows all of shownRevision.
  void _keepEarlierImage(Tile& tile, qint64 shownRevision);
  void _dropEarlierImage(Tile& tile);
  static bool _holdsRecording(const Tile& tile) { return tile.picture || tile.detachedOverlay; }
  // Restyled regions a worker may lay now: the additions it would lay over
  // them before are all taken, so that the regions hold each one once.
  static bool _restylesWaiting(const Tile& tile) {
    return tile.image && tile.rasterScale && !tile.restyledRects.empty() &&
           tile.additionsRecorded == tile.additions.size();
  }
  // A worker has something to lay into the tile's image; restyled regions
  // only of the tiles of the view's grid.
  bool _wantsImage(const Tile& tile, double requested) const {
    return (_holdsRecording(tile) && _needsRaster(tile, requested)) || _restylesWaiting(tile);
  }
  // The regions to lay again with the lays of the items there, taken now.
  std::vector<std::pair<QRectF, DetachedLay>> _takeRestyles(Tile& tile);
  bool _isCached(const CellKey& key, qint64 revision, double rasterScale) const;
  // The coverage of a tile where its resource shows its revision.
  static std::vector<QRectF> _freshCoverage(const Tile& tile);
  std::vector<QRectF> _staleRectsIn(const QString& scope, qint64 revision, const QRectF& visibleRect) const;
  void _dropEmptyCellsMeeting(const QString& scope, const std::vector<QRectF>& rects);
  bool _isDisplayReady(const CellKey& key, qint64 revision, double rasterScale) const;
  bool _discardStaleSceneTiles(const QString& scope, qint64 revision);
  static void _markStale(Tile& tile, const QRectF& rect);
  void _remove(const CellKey& key);
  void _release(const Tile& tile);
  static qint64 _tileBytes(const Tile& tile);
  bool _isVisible(const CellKey& key, const QRectF& bounds) const;
  void _scheduleEviction();
  void _trimEmptyTiles();
  void _evictIfNeeded();
  void _scheduleWarmup();
  void _scheduleRecordingTurn();
  bool _scaleCommitPending() const;
  bool _laysFinerOnceScaleCommits(const Tile& tile, double requested) const;
  void _afterFrame(std::function<void()> action);
  int _pendingTilePictureCount() const;
  int _formalEntryCount() const;
  template <typename Keep>
  std::vector<CellKey> _keysWhere(Keep keep) const {
    std::vector<CellKey> keys;
    for (const auto& [key, tile] : _tiles) {
      if (keep(key, tile)) keys.push_back(key);
    }
    return keys;
  }

  std::function<void()> onChanged;
  InsertionOrderedMap<CellKey, Tile, CellKeyHash> _tiles;
  InsertionOrderedMap<CellKey, qint64, CellKeyHash> _emptyCells;
  std::unordered_map<CellKey, std::pair<QString, QRectF>, CellKeyHash> _emptyCellScopes;
  InsertionOrderedMap<QString, QRectF> _visibleRects;
  std::optional<quint64> _frameTime;
  std::unordered_set<CellKey, CellKeyHash> _supersededKeys;
  std::set<QString> _sharpScopes;
  qint64 _bytes = 0;
  // Of the tiles whose images workers make: a few at once, so that the
  // previews of a pan get their images before the next ones are recorded.
  std::unordered_set<quint64> _rasteringSerials;
  // Of those, the ones that only lay restyled regions again: they wait for
  // cores nothing else wants, so they neither take a raster's slot nor hold
  // back the recording of tiles a view lacks.
  std::unordered_set<quint64> _restylingSerials;
  bool _rasterSlotFree() const { return _rasteringSerials.size() - _restylingSerials.size() < rastersInFlight; }
  bool _disposed = false;
  double _rasterScale = 1.0;
  double _targetRasterScale = 1.0;
  std::optional<double> _displayScale;
  std::unique_ptr<QTimer> _scaleTimer;
  bool _interactionActive = false;
  int _recordsThisFrame = 0;
  qint64 _recordNanos = 0;
  std::size_t _directItemsThisFrame = 0;
  bool _frameResetPending = false;
  bool _warmupPending = false;
  bool _evictionPending = false;
  quint64 _nextSerial = 0;
  // Context of the cache's deferred callbacks: they die with it.
  std::unique_ptr<QObject> _callbacks = std::make_unique<QObject>();
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  static inline std::set<CanvasTileCache*> _instances;
};
