#pragma once

#include "folira/pdfium/pdf_page_geometry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The geometry of every page of a document open in PDFium. PDFium gives a
// page's displayed size by its index without loading the page, but its
// rotation and visible area only once the page is loaded, content and all.
// So opening reads every size and loads only the leading pages; the other
// pages are loaded a batch at a time on the PDF worker, behind every more
// urgent job. A page asked for before its batch came is loaded at once, and
// the caller waits for it on the worker: no page ever answers a rotation or
// a visible area that is not its own.
class PdfPageGeometries : public std::enable_shared_from_this<PdfPageGeometries> {
 public:
  // Pages loaded whole at opening: what a first screen shows.
  static constexpr int leadingPages = 8;
  // Pages loaded by one background job.
  static constexpr int pagesPerBatch = 1;

  // On the PDF worker. A page PDFium cannot load (a damaged page object)
  // keeps the document usable: it takes its size by index, else the size of
  // the nearest page before it, or else after it, and its renders fail.
  // Raises the first failure when no page loads.
  static std::shared_ptr<PdfPageGeometries> read(uintptr_t document, int pageCount);

  int pageCount() const { return int(_sizes.size()); }
  // The displayed width and height, known from the start.
  double width(int pageNumber) const { return _sizes[size_t(pageNumber - 1)].width; }
  double height(int pageNumber) const { return _sizes[size_t(pageNumber - 1)].height; }
  // The whole geometry, read now when the background has not come to it.
  // Once the document closes, a page never read answers its size alone.
  PdfPageGeometry of(int pageNumber);

  // Queues the first background batch; each queues the next.
  void readRestInBackground();
  // On the worker, before a job changes the document's pages: reads every
  // page not read yet, while they are still the pages of the file.
  void readAllOnWorker();
  // Called before the document's close is queued: no read follows.
  void stop();

 private:
  struct Size {
    double width = 0;
    double height = 0;
  };

  PdfPageGeometries(uintptr_t document, std::vector<Size> sizes);
  // On the worker: loads the page unless it is known or the document
  // closes.
  void _readOnWorker(int pageNumber);
  void _readNextBatch();
  bool _isKnown(int pageNumber) const;

  uintptr_t _document;
  std::vector<Size> _sizes;
  mutable std::mutex _mutex;
  // Guarded by the mutex.
  std::vector<PdfPageGeometry> _geometries;
  std::vector<bool> _known;
  bool _stopped = false;
  // The worker's own: the next page a background batch starts from.
  int _nextInBackground = 1;
};
