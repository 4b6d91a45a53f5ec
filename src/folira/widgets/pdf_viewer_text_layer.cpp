/*
 * Keeps text overlays for the PDF pages near the view and passes painting, hover and selection
 * calls on to them. A rebuild empties the shared map of render boxes, updates or creates an
 * overlay for each page in reach, then releases the rest. Overlays get a pointer to that map
 * through their config, and clearing or copying a selection walks the map instead of the overlays.
 */
#include "folira/widgets/pdf_viewer_text_layer.h"

#include "folira/pdfium/pdf_page.h"
#include "folira/widgets/pdf_text_render_box3.h"

#include <QPainter>
#include <QStringList>

#include <set>

void PdfViewerTextLayer::rebuild(const Frame& frame) {
  _selectables.clear();
  std::set<int> placed;
  if (frame.allowed && frame.layout) {
    // The page list and the layout may differ in length, so only indexes present in both are read.
    const std::size_t count = std::min(frame.pagesInViewOrder.size(), frame.layout->pageRects.size());
    for (std::size_t index = 0; index < count; ++index) {
      const auto page = std::dynamic_pointer_cast<PdfPage>(frame.pagesInViewOrder[index]);
      if (!page || !frame.layout->pageRects[index].intersects(frame.cacheExtent)) continue;
      place(static_cast<int>(index), page, frame);
      placed.insert(static_cast<int>(index));
    }
  }
  // Overlays not placed in this pass go: their page left the cache extent, is no PdfPage, or
  // overlays are not allowed.
  for (auto overlay = _overlays.begin(); overlay != _overlays.end();) {
    if (placed.contains(overlay->first)) {
      ++overlay;
      continue;
    }
    overlay->second->release();
    overlay = _overlays.erase(overlay);
  }
}

void PdfViewerTextLayer::place(int index, const std::shared_ptr<PdfPage>& page, const Frame& frame) {
  const PdfPageLayout& layout = *frame.layout;
  const QRectF& layoutRect = layout.pageRects[static_cast<std::size_t>(index)];
  PdfPageTextOverlay3::Config config{
      .selectables = &_selectables,
      .enabled = frame.enabled,
      .page = page,
      .pageRect = frame.matrix.mapRect(layoutRect),
      .pageLayout = layoutRect,
      .kuotuLeft = layout.kuotuLeft,
      .kuotuRight = layout.kuotuRight,
      .kuotuTop = layout.topForPage(index + 1),
      .onSelectionChange = [this](const PdfTextRanges& ranges) {
        if (onSelectionChange) onSelectionChange(ranges);
      },
      .selectionColor = frame.selectionColor,
      .textCursor = frame.textCursor,
      .globalToViewer = frame.globalToViewer,
  };
  // An overlay is reused by its zero-based view index, while topForPage takes a one-based number,
  // hence index + 1 above.
  const auto found = _overlays.find(index);
  if (found != _overlays.end()) {
    found->second->update(std::move(config));
    return;
  }
  auto overlay = PdfPageTextOverlay3::create(std::move(config));
  // onRepaint is read when the callback runs, so the owner may set or replace it after overlays
  // exist.
  overlay->onRebuild = [this] {
    if (onRepaint) onRepaint();
  };
  overlay->box().onGeometryChanged = overlay->onRebuild;
  _overlays.emplace(index, std::move(overlay));
}

void PdfViewerTextLayer::clear() {
  _selectables.clear();
  for (auto& [index, overlay] : _overlays) overlay->release();
  _overlays.clear();
}

void PdfViewerTextLayer::paint(QPainter& painter) const {
  for (const auto& [index, overlay] : _overlays) overlay->box().paint(painter, overlay->config().pageRect.topLeft());
}

std::optional<QCursor> PdfViewerTextLayer::hover(QPointF viewerPoint) {
  std::optional<QCursor> cursor;
  for (auto& [index, overlay] : _overlays) {
    const QRectF& rect = overlay->config().pageRect;
    if (!rect.contains(viewerPoint)) continue;
    // Overlays expect points relative to their page's corner: with the page at (100, 50), viewer
    // point (130, 70) becomes (30, 20). The first overlay to give a cursor wins, but later ones
    // under the point still get the hover.
    overlay->onHover(viewerPoint - rect.topLeft());
    if (!cursor) cursor = overlay->cursor();
  }
  return cursor;
}

void PdfViewerTextLayer::clearAllTextSelections() {
  for (auto& [pageNumber, box] : _selectables) {
    // Both ends are reset before the geometry update, so it never runs with half a selection.
    box->start.reset();
    box->end.reset();
    box->_updateGeometry();
  }
}

QString PdfViewerTextLayer::selectedText() const {
  // Pages without selected text are skipped, so they leave no blank lines in the result.
  QStringList pages;
  for (const auto& [pageNumber, box] : _selectables)
    if (const auto text = box->selectionInfo().text; text && !text->isEmpty()) pages << *text;
  return pages.join('\n');
}
