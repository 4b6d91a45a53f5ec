/*
 * Keeps one ink image per document page, so a repaint can reuse strokes already loaded. paint
 * looks up or creates the page's entry, reloads what a new preview or style has made stale, draws,
 * and then drops the entries painted longest ago until keptPages remain.
 */
#include "pages/review/review_document_page_inks.h"

#include "folira/drawpath/page_ink_image.h"
#include "pages/review/review_scene_painting.h"

#include <algorithm>

ReviewDocumentPageInks::ReviewDocumentPageInks(std::function<void()> repaint) : _repaint(std::move(repaint)) {}

ReviewDocumentPageInks::~ReviewDocumentPageInks() = default;

void ReviewDocumentPageInks::paint(QPainter& canvas, const std::shared_ptr<const ReviewDocumentPreview>& preview,
                                   qint64 pageNumber, const QRectF& pageRect, Style style) {
  if (!preview) return;
  Page& page = _page(pageNumber, pageRect);
  if (page.style != style) {
    StrokeRenderOptions options;
    options.darkMode = style.darkMode;
    page.image->setOptions(options);
    page.image->invalidateAll();
  }
  // A new preview alone needs new strokes but keeps the render options set above.
  if (page.preview != preview || page.style != style) {
    page.image->setStrokes(
        ReviewScenePainting::strokesOf(preview->scene, pageNumber, {.invertCanvasColors = style.invertCanvasColors}));
    page.preview = preview;
    page.style = style;
  }
  page.image->paint(canvas);
  _dropOldestPages();
}

ReviewDocumentPageInks::Page& ReviewDocumentPageInks::_page(qint64 pageNumber, const QRectF& pageRect) {
  Page& page = _pages[pageNumber];
  // A new rectangle replaces the whole entry, along with its recorded preview and style, so paint
  // loads the strokes again. The new image must also be told of a running interaction, as
  // setInteractionActive reached only the images that existed then.
  if (!page.image || page.pageRect != pageRect) {
    page = Page{.image = std::make_unique<PageInkImage>(pageRect, _repaint), .pageRect = pageRect};
    page.image->setInteractionActive(_interactionActive);
  }
  page.lastPainted = ++_paintSerial;
  return page;
}

// A page's images hold megabytes.
void ReviewDocumentPageInks::_dropOldestPages() {
  while (_pages.size() > keptPages) {
    // The page just painted has the highest serial, so it is the last to go.
    _pages.erase(std::min_element(_pages.begin(), _pages.end(), [](const auto& a, const auto& b) {
      return a.second.lastPainted < b.second.lastPainted;
    }));
  }
}

void ReviewDocumentPageInks::setInteractionActive(bool active) {
  _interactionActive = active;
  for (auto& [number, page] : _pages) page.image->setInteractionActive(active);
}
