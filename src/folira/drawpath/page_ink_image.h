#pragma once

#include "folira/drawpath/arrival_patch_pace.h"
#include "folira/drawpath/device_placement.h"
#include "folira/drawpath/draw_path_info.h"
#include "folira/drawpath/fountain_geometry_loader.h"
#include "folira/drawpath/ink_raster_job.h"
#include "folira/drawpath/ink_shape.h"
#include "folira/drawpath/live_stroke_layer.h"
#include "folira/drawpath/placement_rest.h"
#include "folira/drawpath/resampled_image_copy.h"
#include "folira/drawpath/stroke_bounds_grid.h"
#include "folira/drawpath/stroke_renderer.h"

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QPainter;
enum class ImageResampling;

// The finished ink of one page (or one canvas tile) kept in backing images
// at the device scale, so that a repaint copies pixels instead of filling
// every stroke. Markers have an image of their own, laid with their blend
// under the pen ink. Changing strokes lays again only the region they cover
// (old and new bounds); a theme or style change lays everything again. The
// live stroke, the lasso preview and the eraser trail are drawn over the
// backing on every paint; a live fountain stroke through a layer that draws
// only what changed since the last frame.
//
// While the painter's scale or sub-pixel offset differs from the backing's
// (a zoom, a fractional scroll) the backing is drawn transformed: from the
// nearest pixel while the view moves or a gesture is active, smoothly once
// a frame repeats the last placement, and then kept resampled so that the
// frames at rest copy it. Once no interaction is active and the new
// placement has held for a moment, it is laid again there on a worker
// thread, from plain data, and swapped in.
// Strokes whose geometry is not built when a backing is laid show their
// quick stand-ins until workers have built it. Painting on a device that is
// not a raster image scaled without rotation (pictures, PDF) draws the
// strokes as vectors. UI thread only.
class PageInkImage {
 public:
  struct Overlays {
    // Strokes being drawn.
    std::vector<DrawPathInfo> liveStrokes;
    // Drawn in page units over the live strokes.
    std::function<void(QPainter&)> lassoPreview;
    std::function<void(QPainter&)> eraserTrail;
  };

  // pageRect: the part of page space the images cover, in page units; the
  // finished ink is clipped to it.
  // onChanged asks the host to repaint: a new backing or stroke geometry
  // arrived.
  PageInkImage(QRectF pageRect, std::function<void()> onChanged);
  ~PageInkImage();
  PageInkImage(const PageInkImage&) = delete;
  PageInkImage& operator=(const PageInkImage&) = delete;

  // The finished strokes of the page in paint order, in page units.
  void setStrokes(std::vector<DrawPathInfo> strokes);
  // Strokes new to the page laid over the others, as a commit adds them:
  // the same as setStrokes() with them at the end, without handing over
  // the whole page again.
  void appendStrokes(std::vector<DrawPathInfo> added);
  // Dark mode or any other style: everything is laid again.
  void setOptions(const StrokeRenderOptions& options);
  // Everything is laid again, for a change that touches the whole page
  // (colours of every stroke, layers shown or hidden).
  void invalidateAll();
  // While active (a zoom or pan gesture) the backing is only drawn
  // transformed, never laid again.
  void setInteractionActive(bool active);

  // Paints the ink and then the overlays on a painter whose transform maps
  // page units to the device.
  void paint(QPainter& canvas, const Overlays& overlays = {});
  // The device pixels that painting these live strokes next changes, for a
  // host that repaints only them (its painter clipped there) while a stroke
  // grows: device maps page units to the device's pixels of that size.
  QRegion liveRegion(const std::vector<DrawPathInfo>& liveStrokes, const QTransform& device, QSize size);

  // Whether a backing is being laid or resampled, or the geometry or the
  // index of its strokes built, on a worker.
  bool isRasterising() const {
    return _rasterising || _rasterQueued || _segmentBatchesBuilding > 0 || _incoming ||
           _resampledMarkers.isResampling() || _resampledInk.isResampling();
  }

  // Built on a worker for a page handed over with many new strokes.
  struct StrokeIndex;
  // Whether the last paint copied the backing pixel for pixel.
  bool paintedExactly() const { return _paintedExactly; }

 private:
  using Placement = DevicePlacement;

  // Where a backing's images hold ink, in their pixels: every pixel
  // outside is transparent, so a paint draws only these parts.
  struct Inked {
    QRect markers;
    QRect ink;

    void add(bool marker, const QRectF& pixels);
    void add(const Inked& other);
  };

  struct Backing {
    Placement placement;
    QImage markers;
    QImage ink;
    Inked inked;
  };

  // A list handed over whose index a worker builds, and strokes appended
  // to it meanwhile.
  struct Incoming {
    std::vector<DrawPathInfo> strokes;
    // Of the strokes at its head that the page has already.
    std::size_t kept = 0;
    std::vector<DrawPathInfo> added;
  };

  void _indexOnWorker(std::vector<DrawPathInfo> strokes, std::size_t kept);
  void _indexArrived(std::vector<DrawPathInfo> strokes, std::size_t kept, StrokeIndex index);
  void _builtAlready(const std::vector<DrawPathInfo>& strokes);
  // Where a stroke handed to a worker stands on the page, when the page
  // still holds it as it was handed over.
  std::optional<std::size_t> _indexAsGiven(const DrawPathInfo& stroke) const;
  // A region of the backing to lay again, in page units. Regions of strokes
  // whose shapes arrived from workers are laid by a patch on a worker only,
  // so that arriving geometry never costs the UI thread a laying; those of
  // changed strokes are laid on the spot when few. The revision orders the
  // regions noted.
  struct DirtyRegion {
    QRectF area;
    bool arrived = false;
    quint64 revision = 0;
  };

  void _repair();
  // Whether only arrived geometry is to be laid, and its patch waits.
  bool _arrivalsWait(bool exact);
  // Whether laying the whole backing waits for the loader.
  bool _wholeLayingWaits() const;
  void _layRegion(const QRectF& pageRect);
  void _startRaster(const Placement& placement);
  void _startRasterAfterThisFrame(const Placement& placement);
  void _rasterDone(const std::shared_ptr<InkRasterJob>& job, const Placement& placement, bool patch,
                   quint64 laidUpTo);
  std::vector<QRect> _bandsToLay(const Placement& placement, bool patch) const;
  QRegion _editedPixelsSinceRaster() const;
  std::optional<QFuture<void>> _workerReadingBacking() const;
  void _drawBacking(QPainter& canvas, ImageResampling resampling);
  void _paintDirect(QPainter& canvas, const StrokeRenderOptions& options) const;
  std::size_t _unchangedPrefix(const std::vector<DrawPathInfo>& strokes) const;
  void _forgetFrom(std::size_t first);
  void _indexFrom(std::size_t first);
  void _layOverOrInvalidate(std::size_t index);
  bool _liesOnTop(std::size_t index) const;
  void _pendingOverAsDirty();
  void _layPendingOver();
  bool _repairable() const;
  void _invalidate(const QRectF& pageRect);
  void _invalidateArrived(const QRectF& pageRect);
  void _note(DirtyRegion region);
  void _geometryArrived(const std::vector<DrawPathInfo>& ready, const std::vector<FinishedFountainGeometry>& built);
  // Where the geometry of segment ink without it is built.
  enum class Build { here, onWorkers };

  std::vector<std::size_t> _strokesIn(const QRectF& pageRect, bool markers) const;
  std::vector<InkShapePtr> _shapesInOrder(std::vector<std::size_t> strokes);
  InkRasterJob::Pieces _piecesFor(const std::vector<QRect>& bands, const QTransform& toImage, bool patch);
  const InkShapePtr& _shapeOf(std::size_t index, Build build);
  void _buildQueuedSegments();
  void _segmentsArrived(const std::vector<DrawPathInfo>& strokes, std::vector<InkShape> built);
  StrokeRenderOptions _renderOptions() const;
  // Asks the host to repaint, for what a wait or a worker brought.
  std::function<void()> _askingForRepaint() {
    return [this] {
      if (_onChanged) _onChanged();
    };
  }

  QRectF _pageRect;
  std::function<void()> _onChanged;
  std::vector<DrawPathInfo> _strokes;
  std::shared_ptr<Incoming> _incoming;
  std::vector<QRectF> _bounds;
  // Of each stroke, the pass it is laid in.
  std::vector<std::uint8_t> _passes;
  StrokeBoundsGrid _grid;
  // Of each stroke, once asked for; dropped when its geometry arrives.
  std::vector<InkShapePtr> _shapes;
  std::unordered_map<const StrokePointList*, std::size_t> _indexOfPoints;
  // Segment ink shown by its stand-in until workers build its geometry.
  std::vector<DrawPathInfo> _segmentsToBuild;
  // While the loader looks at the fountain strokes of the list handed over
  // last (of that serial) for the geometry they have.
  bool _sorting = false;
  quint64 _sortingSerial = 0;
  int _segmentBatchesBuilding = 0;
  StrokeRenderOptions _options;
  std::optional<Backing> _backing;
  std::vector<DirtyRegion> _dirty;
  quint64 _dirtyRevision = 0;
  // Added strokes to draw over the backing as it is.
  std::vector<std::size_t> _pendingOver;
  bool _stale = true;
  bool _interactionActive = false;
  bool _rasterising = false;
  bool _rasterQueued = false;
  // What changed while a worker laid a backing.
  std::vector<DirtyRegion> _dirtySinceRaster;
  bool _staleSinceRaster = false;
  std::optional<Placement> _wanted;
  // A backing at another placement is laid again once the view rests.
  PlacementRest _rest{_askingForRepaint()};
  ArrivalPatchPace _arrivalPace{_askingForRepaint()};
  bool _paintedExactly = false;
  // The backing's layers as the frames at rest draw them until it is laid
  // again there.
  ResampledImageCopy _resampledMarkers{_askingForRepaint()};
  ResampledImageCopy _resampledInk{_askingForRepaint()};
  LiveStrokeLayer _live;
  // Live strokes drawn whole each frame (markers, segment ink): where the
  // last frame drew them.
  QRegion _liveDrawnWhole;
  FountainGeometryLoader::Listening _listening;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
