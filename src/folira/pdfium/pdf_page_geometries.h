#pragma once

#include "folira/pdfium/pdf_page_geometry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The geometry of every page of a document open in PDFium. PDFium gives a
// page's displayed size by its index without loading the page, but at the
// cost of parsing the page's dictionary, which for a long file is most of
// its opening; its rotation and visible area come only once the page is
// loaded, content and all. So opening reads the sizes of the leading pages
// and loads them; the other sizes are read a batch at a time on the PDF
// worker, behind every more urgent job, and then the other pages are loaded
// one at a time. A size asked for before its batch came has every size not
// read yet read at once (a layout asks for all of them), a geometry asked
// for has its page loaded at once, and the caller waits for either on the
// worker: no page ever answers a size, a rotation or a visible area that is
// not its own.
class PdfPageGeometries : public std::enable_shared_from_this<PdfPageGeometries> {
 public:
  // Pages loaded whole at opening: what a first screen shows.
  static constexpr int leadingPages = 8;
  // Sizes read by one background job.
  static constexpr int sizesPerBatch = 32;
  // Pages loaded by one background job.
  static constexpr int pagesPerBatch = 1;

  // On the PDF worker. A page PDFium cannot size or load (a damaged page
  // object) keeps the document usable: it takes the size of the nearest
  // page before it that has one, or else after it, and its renders fail.
  // Raises the first failure when no page loads.
  static std::shared_ptr<PdfPageGeometries> read(uintptr_t document, int pageCount);

  int pageCount() const { return _pageCount; }
  // The displayed width and height, read now when the background has not
  // come to them.
  double width(int pageNumber) { return _size(pageNumber).width; }
  double height(int pageNumber) { return _size(pageNumber).height; }
  // The whole geometry, read now when the background has not come to it.
  // Once the document closes, a page never loaded answers its size alone.
  PdfPageGeometry of(int pageNumber);

  // Queues the first background batch; each queues the next.
  void readRestInBackground();
  // On the worker, before a job changes the document's pages: reads every
  // page not read yet, while they are still the pages of the file.
  void readAllOnWorker();
  // Called before the document's close is queued: no page is loaded after.
  void stop();
  // On the worker, in the close job before the document closes: every size
  // stays known once no page can be read.
  void readSizesBeforeClose();

 private:
  struct Size {
    double width = 0;
    double height = 0;
  };

  PdfPageGeometries(uintptr_t document, int pageCount);
  Size _size(int pageNumber);
  // On the worker: reads sizes in page order until `count` are known.
  void _readSizesOnWorker(int count);
  // Reads every size not known yet, on the worker, waiting for it there
  // when called elsewhere.
  void _readAllSizesNow();
  // On the worker: loads the page unless it is known or the document
  // closes.
  void _readOnWorker(int pageNumber);
  void _readNextBatch();
  bool _isKnown(int pageNumber) const;
  void _keep(int pageNumber, const PdfPageGeometry& geometry);

  uintptr_t _document;
  int _pageCount;
  // Written on the worker, in page order; a size is read only once
  // `_sizesKnown` counts it.
  std::vector<Size> _sizes;
  std::atomic<int> _sizesKnown{0};
  // The worker's own: the page of the last size PDFium gave, which pages
  // it cannot size take.
  int _lastSized = 0;
  mutable std::mutex _mutex;
  // Guarded by the mutex.
  std::vector<PdfPageGeometry> _geometries;
  std::vector<bool> _known;
  bool _stopped = false;
  // The worker's own: the next page a background batch starts from.
  int _nextInBackground = 1;
};
