/*
 * Renders thumbnails through a serial queue and keeps two maps in step: the tasks asked for and
 * the images finished. thumbnail() queues a page once, _render() does the work when its turn
 * comes, and _keep() stores the image and evicts the oldest.
 */
#include "pages/study/pdf_page_import_thumbnails.h"

#include "folira/pdfium/pdf_document.h"

#include <algorithm>

PdfPageImportThumbnails::PdfPageImportThumbnails(std::shared_ptr<PdfDocument> document)
    : _document(std::move(document)) {}

tk::SharedTask<std::optional<QImage>> PdfPageImportThumbnails::thumbnail(int pageNumber) {
  if (const auto found = _asked.find(pageNumber); found != _asked.end()) return found->second;
  // The job holds the object alive, even if the screen is gone before its turn comes.
  auto self = shared_from_this();
  tk::SharedTask<std::optional<QImage>> render(
      _chain.run([self, pageNumber]() -> QCoro::Task<std::optional<QImage>> {
        try {
          co_return co_await self->_render(pageNumber);
        } catch (...) {
          co_return std::nullopt;
        }
      }));
  _asked.emplace(pageNumber, render);
  return render;
}

std::optional<QImage> PdfPageImportThumbnails::finished(int pageNumber) const {
  const auto found = _images.find(pageNumber);
  return found == _images.end() ? std::nullopt : std::optional(found->second);
}

QCoro::Task<std::optional<QImage>> PdfPageImportThumbnails::_render(int pageNumber) {
  // Tested when the job's turn comes, so stop() also reaches jobs queued before it.
  if (_stopped) co_return std::nullopt;
  if (auto kept = finished(pageNumber)) co_return kept;
  const auto& pages = _document->pages();
  if (pageNumber < 1 || pageNumber > int(pages.size())) co_return std::nullopt;
  const auto& page = pages[pageNumber - 1];
  if (!(page->width() > 0)) co_return std::nullopt;
  const auto bitmap = co_await page->render({.fullHeight = page->height() * thumbnailWidth / page->width(),
                                             .fullWidth = double(thumbnailWidth)});
  if (!bitmap) co_return std::nullopt;
  const QImage image = co_await bitmap->createImage();
  bitmap->dispose();
  if (image.isNull()) co_return std::nullopt;
  _keep(pageNumber, image);
  co_return image;
}

void PdfPageImportThumbnails::_keep(int pageNumber, const QImage& image) {
  if (int(_images.size()) >= capacity) {
    const int oldest = _order.front();
    _order.pop_front();
    _images.erase(oldest);
    // The task must go with its image; otherwise thumbnail() would return the finished task and
    // the page would never be rendered again.
    _asked.erase(oldest);
  }
  _images[pageNumber] = image;
  _order.push_back(pageNumber);
}

QCoro::Task<void> PdfPageImportThumbnails::waitForRenderingAsync() {
  // An empty job at the end of the serial queue runs only after all the earlier ones.
  co_await _chain.run([]() -> QCoro::Task<void> { co_return; });
}
