#pragma once

#include "toolkit/async/serial_queue.h"
#include "toolkit/async/shared_task.h"

#include <QImage>

#include <deque>
#include <map>
#include <memory>
#include <optional>

class PdfDocument;

// The page thumbnails of the page import screen: 150 pixels wide, rendered
// one at a time in the order they were asked for, at most 48 kept (the
// oldest goes first). A page is rendered once while its thumbnail is kept,
// also when the render failed; an evicted one is rendered again when asked.
// Once stopped, queued renders answer none without touching the document,
// so the owner may dispose it after waitForRenderingAsync.
class PdfPageImportThumbnails : public std::enable_shared_from_this<PdfPageImportThumbnails> {
 public:
  static constexpr int capacity = 48;
  static constexpr int thumbnailWidth = 150;

  explicit PdfPageImportThumbnails(std::shared_ptr<PdfDocument> document);

  // Page n is 1-based.
  tk::SharedTask<std::optional<QImage>> thumbnail(int pageNumber);
  // The finished thumbnail of the page, if it is kept.
  std::optional<QImage> finished(int pageNumber) const;
  int keptCount() const { return int(_images.size()); }
  void stop() { _stopped = true; }
  // Completes when every render asked for so far has ended.
  QCoro::Task<void> waitForRenderingAsync();

 private:
  QCoro::Task<std::optional<QImage>> _render(int pageNumber);
  void _keep(int pageNumber, const QImage& image);

  std::shared_ptr<PdfDocument> _document;
  tk::SerialQueue _chain;
  std::map<int, tk::SharedTask<std::optional<QImage>>> _asked;
  std::map<int, QImage> _images;
  // Page numbers of _images, oldest first.
  std::deque<int> _order;
  bool _stopped = false;
};
