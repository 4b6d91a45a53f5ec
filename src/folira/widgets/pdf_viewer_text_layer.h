#pragma once

#include "folira/widgets/pdf_page_layout.h"
#include "folira/widgets/pdf_page_text_overlay3.h"

#include <QColor>
#include <QCursor>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QPainter;

// The page text overlays of one viewer: one per PDF page whose rectangle
// meets the cache extent, kept by its place in the view order so that a
// rebuild (every frame of a gesture) updates overlays instead of making
// new ones. It owns the map of render boxes that text tools select through.
class PdfViewerTextLayer {
 public:
  // What one rebuild places.
  struct Frame {
    const PdfPageLayout* layout = nullptr;
    PdfPageLayout::Pages pagesInViewOrder;
    // Document to viewer coordinates.
    QTransform matrix;
    QRectF cacheExtent;
    bool enabled = true;
    // False removes every overlay (selection off, or copying forbidden).
    bool allowed = false;
    QColor selectionColor;
    QCursor textCursor = Qt::IBeamCursor;
    std::function<QPointF(QPointF)> globalToViewer;
  };

  // Called when a selection changes or a page text arrives.
  std::function<void()> onRepaint;
  std::function<void(const PdfTextRanges&)> onSelectionChange;

  void rebuild(const Frame& frame);
  // Every overlay goes (document change, disposal).
  void clear();

  PdfTextRenderBoxes& selectables() { return _selectables; }
  const PdfTextRenderBoxes& selectables() const { return _selectables; }

  // Paints every selection at its page's place in the viewer.
  void paint(QPainter& painter) const;
  // Mouse hover at a viewer point: the text cursor over text, else none.
  std::optional<QCursor> hover(QPointF viewerPoint);
  void clearAllTextSelections();
  // The selected text of every page, in page order, one page a line.
  QString selectedText() const;

 private:
  void place(int index, const std::shared_ptr<PdfPage>& page, const Frame& frame);

  std::map<int, std::shared_ptr<PdfPageTextOverlay3>> _overlays;
  PdfTextRenderBoxes _selectables;
};
