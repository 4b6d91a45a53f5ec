#pragma once

#include "controllers/draw_path_chage_info.h"
#include "folira/canvas_text_editor/canvas_draw_object_info.h"
#include "folira/drawpath/draw_path_info.h"
#include "folira/drawpath/page_ink_image.h"
#include "pages/study/pdf_view_object_image.h"
#include "pages/study/pdf_view_stroke_infos.h"
#include "utils/beautified_handwriting_paragraph_cache.h"
#include "utils/spatial_index.h"

#include <QCoroTask>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class BeautifiedHandwritingGlyphInfo;
class DocumentLayerController;
class DrawController;
class DrawObjectController;
class CanvasTextInfo;
class PdfExParagraph;
class HyperLinkController;
class PdfPageLayout;
class PdfToolController;
class QPainter;
class TapeController;
class TextOrPictureInfo;
struct Tape;

using CanvasDrawObjectList = std::vector<std::shared_ptr<CanvasDrawObjectInfo>>;

// What a page view paints of the stored content of its document's pages:
// per page a snapshot of the draw objects (pictures and text boxes, then
// strokes, layer by layer) with a spatial index of the objects, the objects
// drawn directly, the finished strokes from the page's ink image (backing
// images at the device scale, markers under the other ink), and the tapes.
// The ink images of the pages painted last are kept; a stroke change lays
// again only the region of the strokes it touches, a theme or layer change
// the whole page. Every painter draws in page-content coordinates: the page
// rectangle's corner moved by the left expansion and the page's top one.
class PdfViewPagePainter {
 public:
  // Pages out of view that keep their ink images.
  static constexpr std::size_t keptPages = 4;

  struct Sources {
    std::shared_ptr<DrawObjectController> objects;
    std::shared_ptr<DrawController> strokes;
    std::shared_ptr<PdfToolController> tools;
    // None: everything lies on one visible layer.
    std::shared_ptr<DocumentLayerController> layers;
    // None: no tapes.
    std::shared_ptr<TapeController> tapes;
    // None: no link marks.
    std::shared_ptr<HyperLinkController> links;
  };
  // What one paint of the view shares between its pages.
  struct Frame {
    const PdfPageLayout* layout = nullptr;
    // The part of the document plane the view shows.
    QRectF visibleDocumentRect;
    // Device pixels per document unit.
    double displayScale = 1;
    bool invertCanvasColors = false;
    bool darkMode = false;
  };

  PdfViewPagePainter(QString filePathName, QString studySetFolder, Sources sources, std::function<void()> repaint);

  // The page's draw objects for a region render, layer by layer: its
  // pictures and text boxes, its typeset glyphs, then its strokes. All but
  // the glyphs come from the page's snapshot, built on first request after
  // any input changed; the glyphs from the glyph store as they are now.
  CanvasDrawObjectList pageDrawObjects(int pageNumber);
  // In page-content coordinates, grown by the reach of the ink.
  static QRectF pageObjectBounds(const CanvasDrawObjectInfo& object);

  // position is the page's 1-based place in the layout.
  void paintObjects(QPainter& canvas, const QRectF& pageRect, int position, int pageNumber, const Frame& frame);
  // shown replaces the stored tapes of the document when given.
  void paintTapes(QPainter& canvas, const QRectF& pageRect, int position, int pageNumber, const Frame& frame,
                  const std::vector<Tape>* shown = nullptr) const;
  void paintHyperLinks(QPainter& canvas, const QRectF& pageRect, int position, int pageNumber,
                       const Frame& frame) const;
  // Pictures, texts, then every stroke of the list in one batch.
  void paintObjectList(QPainter& canvas, const CanvasDrawObjectList& objects, const Frame& frame) const;
  // A region render of the page at scale pixels per point: the pictures,
  // text boxes and glyphs of the list in its order; the canvas is in
  // page-content coordinates.
  void paintRegionObjects(QPainter& canvas, const QRectF& region, double scale, const CanvasDrawObjectList& objects,
                          const Frame& frame);
  // Decodes the pictures of the list that meet the region and are not
  // decoded yet, for a region render to paint them.
  static QCoro::Task<void> loadRegionPicturesAsync(CanvasDrawObjectList objects, QRectF region);

  // The pictures of the visible part of the pages with their display sizes.
  std::map<QString, QSizeF> visiblePictureSizes(const Frame& frame);
  // Pictures whose loads a paint may start.
  void setLoadablePictures(std::set<QString> paths);

  // The changed strokes of this document are laid again in their regions.
  void onStrokeChange(const DrawPathChageInfo& change);
  // Strokes were hidden, shown or loaded without a notice of their own.
  void onStrokesRepainted() { ++_strokeVisibilityRevision; }
  // The draw objects are gathered anew on the next paint; the ink images
  // stay and take over only what changed.
  void clearSnapshots();
  // While active (a zoom or pan gesture) the ink images are drawn
  // transformed and laid again once it ends.
  void setInteractionActive(bool active);

  // Strokes left out of the finished ink, such as those an eraser is taking
  // away before its command commits.
  void setHiddenStrokes(std::set<QString> ids);
  // Drawn over the finished ink of a page: the live strokes, the lasso
  // preview, the eraser trail.
  void setPageOverlays(int pageNumber, PageInkImage::Overlays overlays);
  void clearPageOverlays() { _overlays.clear(); }
  // The device pixels of a page that painting these live strokes next
  // changes; device maps page-content units to the pixels of a device of
  // that size. Empty for a page not painted yet.
  QRegion liveRegion(int pageNumber, const std::vector<DrawPathInfo>& liveStrokes, const QTransform& device, QSize size);
  // The page's ink image, once the page was painted.
  const PageInkImage* pageInk(int pageNumber) const;
  // The image of the page's pictures and text boxes, once the page was painted.
  const PdfViewObjectImage* pageObjectImage(int pageNumber) const;

 private:
  struct SnapshotKey {
    qint64 strokeEdits;
    qint64 strokeVisibility;
    qint64 objects;
    qint64 layers;
    bool penOwnsStrokes;
    bool operator==(const SnapshotKey&) const = default;
  };
  struct PageSnapshot {
    // The pictures and text boxes in paint order.
    CanvasDrawObjectList drawObjects;
    // The strokes in paint order.
    PdfViewStrokeInfos::Infos strokes;
    // Per layer bottom first, where its draw objects and its strokes end.
    std::vector<std::pair<std::size_t, std::size_t>> layerEnds;
    // The strokes as draw objects, made when first asked for.
    std::optional<CanvasDrawObjectList> strokeObjects;
    // Of the draw objects, made when pictures in view are first asked for.
    std::optional<SpatialIndex<std::shared_ptr<CanvasDrawObjectInfo>>> objectIndex;
    qint64 serial = 0;
    // The laid-out text of its text boxes, held while it lasts so that a
    // repaint does not look each one up again.
    std::map<const CanvasTextInfo*, std::shared_ptr<const PdfExParagraph>> paragraphs;
    bool paragraphsInverted = false;
  };
  // The ids of the layers shown, bottom first; one layer of everything
  // without a layer store.
  using PaintedLayers = std::vector<std::optional<QString>>;
  // What a page's snapshots take of its stored strokes, with what it was
  // taken from.
  struct GatheredStrokes {
    std::shared_ptr<const DrawPathList> source;
    qint64 visibility = -1;
    PaintedLayers layers;
    PdfViewStrokeInfos::Infos strokes;
    // Per layer bottom first, where its strokes end.
    std::vector<std::size_t> layerEnds;
  };
  using ParagraphOf = std::function<std::shared_ptr<const PdfExParagraph>(const CanvasTextInfo&)>;
  using GlyphPainter = std::function<void(const BeautifiedHandwritingGlyphInfo&)>;
  // What the strokes of a page's ink look like as a whole: a change lays
  // the whole page again.
  struct InkStyle {
    qint64 layers = 0;
    bool invertCanvasColors = false;
    bool darkMode = false;
    bool operator==(const InkStyle&) const = default;
  };
  // A page's pictures and text boxes in their image.
  struct PageObjects {
    std::unique_ptr<PdfViewObjectImage> image;
    // Taken from this snapshot: the objects, their ids and versions in
    // paint order, and the page space they draw in (none without objects,
    // which keeps the page from drawing an empty image).
    qint64 snapshotSerial = -1;
    CanvasDrawObjectList objects;
    std::vector<std::pair<QString, qint64>> drawn;
    QRectF area;
    // Raised whenever what the objects look like changes.
    PdfViewObjectImage::Content content;
    bool inverted = false;
    qint64 pictureRevision = -1;
  };
  // What a page keeps in images: its objects and its finished ink.
  struct PageInk {
    PageObjects objects;
    std::unique_ptr<PageInkImage> image;
    QRectF pageRect;
    std::optional<InkStyle> style;
    // The stroke list and hidden strokes the image holds the strokes of.
    PdfViewStrokeInfos::Infos strokes;
    qint64 hiddenRevision = -1;
    qint64 lastPainted = 0;
    // Where the page lay in the document when it was painted last.
    QRectF documentRect;
  };

  SnapshotKey _currentKey() const;
  bool _penOwnsStrokes() const;
  PageSnapshot& _snapshot(int pageNumber);
  PageSnapshot _buildSnapshot(int pageNumber);
  const GatheredStrokes& _gatheredStrokes(int pageNumber, const PaintedLayers& layers);
  // The shown glyphs of the page on each painted layer, oldest first.
  std::vector<CanvasDrawObjectList> _glyphsByLayer(int pageNumber, const PaintedLayers& layers) const;
  QString _picturePathOf(const TextOrPictureInfo& record);
  PageInk& _pageInk(int pageNumber, const QRectF& pageRect);
  void _updateInk(PageInk& ink, const PageSnapshot& snapshot, const Frame& frame) const;
  void _paintInk(QPainter& canvas, PageInk& ink, int pageNumber, const PageSnapshot& snapshot, const Frame& frame);
  void _updateObjects(PageObjects& objects, const PageSnapshot& snapshot, const Frame& frame) const;
  void _dropInkOfOldestPages(const QRectF& visibleDocumentRect);
  // Glyphs are drawn by paintGlyph, when given, and passed over otherwise.
  void _paintObjectList(QPainter& canvas, const CanvasDrawObjectList& objects, const Frame& frame,
                        const ParagraphOf& paragraphOf, const GlyphPainter& paintGlyph = {}) const;
  std::shared_ptr<const QImage> _pictureImage(const QString& path) const;
  PdfViewObjectImage::Drawing _detachedObjectDrawing(const CanvasDrawObjectList& objects, const Frame& frame) const;
  static std::shared_ptr<const PdfExParagraph> _cachedParagraph(const CanvasTextInfo& text, const Frame& frame);
  QPointF _contentOrigin(const QRectF& pageRect, int position, const Frame& frame) const;

  QString _filePathName;
  QString _studySetFolder;
  Sources _sources;
  std::optional<SnapshotKey> _snapshotKey;
  std::map<int, PageSnapshot> _pages;
  PdfViewStrokeInfos _strokeInfos;
  std::map<int, GatheredStrokes> _gathered;
  std::unordered_map<QString, QString> _picturePaths;
  qint64 _strokeEditRevision = 0;
  qint64 _strokeVisibilityRevision = 0;
  qint64 _snapshotSerial = 0;
  std::set<QString> _loadablePictures;
  std::function<void()> _repaint;
  std::map<int, PageInk> _inks;
  qint64 _paintSerial = 0;
  bool _interactionActive = false;
  std::set<QString> _hiddenStrokes;
  qint64 _hiddenRevision = 0;
  std::map<int, PageInkImage::Overlays> _overlays;
  // Raised when a picture arrives or pictures may load: object images with
  // pictures are laid again.
  qint64 _pictureRevision = 0;
  // The glyph paragraphs of this view's region renders, at their scales.
  BeautifiedHandwritingParagraphCache _regionGlyphParagraphs;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::function<void()> _pictureArrived;
};
