#pragma once

#include "folira/pdfium/pdf_page_text_fragment.h"
#include "folira/pdfium/pdf_rect.h"
#include "folira/pdfium/pdf_text_ranges.h"

#include <QColor>
#include <QCursor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class PdfPage;
class PdfPageText;
class PdfTextRenderBox3;

using PdfTextRenderBoxes = std::map<int, std::shared_ptr<PdfTextRenderBox3>>;

// The text layer of one PDF page near the view: it loads the page's text,
// keeps its fragments in reading order, tracks whether the mouse hovers over
// text and owns the page's render box, through which text tools select. It
// takes no pointer events; the viewer paints it and asks it for a cursor.
class PdfPageTextOverlay3 : public std::enable_shared_from_this<PdfPageTextOverlay3> {
 public:
  struct Config {
    PdfTextRenderBoxes* selectables = nullptr;
    // False while the viewer is in a pan or zoom interaction.
    bool enabled = true;
    std::shared_ptr<PdfPage> page;
    // The page's rectangle in the viewer's own coordinates.
    QRectF pageRect;
    // The page's layout rectangle in document coordinates, expansions included.
    QRectF pageLayout;
    int kuotuLeft = 0;
    int kuotuRight = 0;
    int kuotuTop = 0;
    std::function<void(const PdfTextRanges&)> onSelectionChange;
    QColor selectionColor = QColor(51, 153, 255, 90);
    QCursor textCursor = Qt::IBeamCursor;
    // Global screen point to the viewer's own coordinates.
    std::function<QPointF(QPointF)> globalToViewer;
  };
  using Fragments = std::vector<std::shared_ptr<PdfPageTextFragment>>;

  // Enters the box into `selectables` and starts loading the text.
  static std::shared_ptr<PdfPageTextOverlay3> create(Config config);
  ~PdfPageTextOverlay3();

  // A new configuration; another page or page layout reloads the text.
  void update(Config config);
  // Called when the overlay leaves the viewer.
  void release();

  const Config& config() const { return _config; }
  const std::shared_ptr<PdfPageText>& pageText() const { return _pageText; }
  const Fragments& fragments() const { return _fragments; }
  PdfTextRenderBox3& box() const { return *_box; }
  // Called after the text is loaded or the hover state changed.
  std::function<void()> onRebuild;

  bool isPointOnText(QPointF pdfPoint) const;
  static bool pdfRectContains(const PdfRect& rect, QPointF pdfPoint);
  static void sortFragmentsTopToBottomLeftToRight(Fragments& fragments);
  // An overlay-local point in the page's PDF space; `rect` gives the scale.
  QPointF toPdfPoint(QPointF local, const QRectF& rect) const;

  // Mouse hover at an overlay-local point.
  void onHover(QPointF local);
  bool isOnText() const { return _isOnText; }
  // The text cursor while enabled and over text, else none.
  std::optional<QCursor> cursor() const;

  void _notifySelectionChange(const PdfTextRanges& ranges) const;

 private:
  explicit PdfPageTextOverlay3(Config config);
  QCoro::Task<> _initText();
  void _enterBox();

  Config _config;
  std::shared_ptr<PdfTextRenderBox3> _box;
  std::shared_ptr<PdfPageText> _pageText;
  Fragments _fragments;
  bool _isOnText = false;
  int _loadGeneration = 0;
};
