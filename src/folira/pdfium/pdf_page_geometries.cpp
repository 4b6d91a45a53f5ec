/*
 * Holds the size and the full geometry of a document's pages, filled in stages on the PDF worker.
 * read() covers the leading pages, background batches first finish the sizes and then load pages,
 * and a caller who needs something sooner queues an urgent job and waits. Sizes are published
 * without a lock through the count _sizesKnown; geometries, their known flags and the stop flag
 * are guarded by the mutex. On closing, stop() comes first, then readSizesBeforeClose() inside the
 * close job.
 */
#include "folira/pdfium/pdf_page_geometries.h"

#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdfium_handle.h"
#include "folira/pdfium/pdfium_library.h"
#include "folira/pdfium/pdfium_page_reading.h"
#include "folira/pdfium/pdfium_worker.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace {

// Set by read(), which runs on the PDF worker before any page exists.
std::atomic<std::thread::id> workerThread;

// Code already on the worker must do the reading itself: waiting there for a job queued to the
// same thread would never end.
bool onWorker() { return std::this_thread::get_id() == workerThread.load(); }

PdfPageGeometry loadGeometry(uintptr_t document, int pageNumber) {
  const pdfium::Api& api = PdfiumLibrary::api();
  const PdfiumHandle<pdfium::Page> page = loadPdfiumPage(api, document, pageNumber);
  return PdfiumPageReading::geometryOf(api, page.get());
}

}  // namespace

// The vectors get their full length here and are never resized, so a counted size can be read
// while the worker writes later ones.
PdfPageGeometries::PdfPageGeometries(uintptr_t document, int pageCount)
    : _document(document),
      _pageCount(pageCount),
      _sizes(size_t(pageCount)),
      _geometries(size_t(pageCount)),
      _known(size_t(pageCount), false) {}

std::shared_ptr<PdfPageGeometries> PdfPageGeometries::read(uintptr_t document, int pageCount) {
  // Set first, because _size() below may ask onWorker().
  workerThread = std::this_thread::get_id();
  std::shared_ptr<PdfPageGeometries> geometries(new PdfPageGeometries(document, std::max(pageCount, 0)));
  // Sizes come before loading, so that a page that fails to load has one to fall back on.
  geometries->_readSizesOnWorker(leadingPages);
  // The leading pages, and on until one loads: a document none of whose
  // pages loads is refused with the first failure.
  std::exception_ptr firstFailure;
  bool anyLoaded = false;
  for (int pageNumber = 1; pageNumber <= pageCount && (pageNumber <= leadingPages || !anyLoaded); ++pageNumber) {
    try {
      geometries->_keep(pageNumber, loadGeometry(document, pageNumber));
      anyLoaded = true;
    } catch (const PdfException&) {
      if (!firstFailure) firstFailure = std::current_exception();
      // Past the leading pages this reads all remaining sizes at once, since the page is not
      // counted yet.
      const Size size = geometries->_size(pageNumber);
      geometries->_keep(pageNumber, {.width = size.width, .height = size.height});
    }
  }
  // A document without pages has no failure either and is returned empty.
  if (!anyLoaded && firstFailure) std::rethrow_exception(firstFailure);
  return geometries;
}

PdfPageGeometries::Size PdfPageGeometries::_size(int pageNumber) {
  // Acquire pairs with the release store in _readSizesOnWorker(): whoever sees the count also sees
  // the sizes it covers. Page numbers run from 1 to pageCount().
  if (pageNumber > _sizesKnown.load(std::memory_order_acquire)) _readAllSizesNow();
  return _sizes[size_t(pageNumber - 1)];
}

void PdfPageGeometries::_readAllSizesNow() {
  if (onWorker()) {
    _readSizesOnWorker(_pageCount);
    return;
  }
  // Before every render queued. The close job reads what is left before
  // the document closes, so a job that comes after it finds all known.
  PdfiumWorker::instance()
      .computeRanked(PdfRenderPriority::visible, [self = shared_from_this()] { self->_readSizesOnWorker(self->_pageCount); })
      .waitForFinished();
}

void PdfPageGeometries::_readSizesOnWorker(int count) {
  // Relaxed is enough here, as the worker alone writes the count.
  const int known = _sizesKnown.load(std::memory_order_relaxed);
  if (known >= std::min(count, _pageCount)) return;
  const pdfium::Api& api = PdfiumLibrary::api();
  auto* handle = fromAddress<pdfium::Document>(_document);
  std::vector<int> unsized;
  // The loop passes `count` while no page has a size. With a count of 8 and pages 1 to 9
  // unsizable, it goes on to page 10, and the nine before it take that page's size.
  int index = known;
  // Pages with no size before them wait for the first size after them.
  for (; index < _pageCount && (index < count || _lastSized == 0); ++index) {
    pdfium::SizeF size{};
    if (api.FPDF_GetPageSizeByIndexF(handle, index, &size)) {
      _sizes[size_t(index)] = {size.width, size.height};
      if (_lastSized == 0) {
        for (const int before : unsized) _sizes[size_t(before)] = _sizes[size_t(index)];
      }
      // Stored as a page number, so 0 can mean that none has been sized yet.
      _lastSized = index + 1;
    } else {
      if (_lastSized > 0) _sizes[size_t(index)] = _sizes[size_t(_lastSized - 1)];
      unsized.push_back(index);
    }
  }
  // A page PDFium cannot size does not load either.
  for (const int page : unsized) {
    const Size& size = _sizes[size_t(page)];
    std::lock_guard lock(_mutex);
    // Marking the page known keeps of() and the background from trying to load it. A geometry kept
    // earlier stays.
    if (!_known[size_t(page)]) {
      _geometries[size_t(page)] = {.width = size.width, .height = size.height};
      _known[size_t(page)] = true;
    }
  }
  // Stored last, when the borrowed sizes are filled in too: from here on other threads read these
  // entries without a lock.
  _sizesKnown.store(index, std::memory_order_release);
}

void PdfPageGeometries::_keep(int pageNumber, const PdfPageGeometry& geometry) {
  std::lock_guard lock(_mutex);
  _geometries[size_t(pageNumber - 1)] = geometry;
  _known[size_t(pageNumber - 1)] = true;
}

PdfPageGeometry PdfPageGeometries::of(int pageNumber) {
  const size_t index = size_t(pageNumber - 1);
  // Asked for before the mutex is taken: it may wait for a worker job that locks the same mutex.
  const Size size = _size(pageNumber);
  const PdfPageGeometry sized{.width = size.width, .height = size.height};
  {
    std::lock_guard lock(_mutex);
    if (_known[index]) return _geometries[index];
    if (_stopped) return sized;
  }
  if (onWorker()) {
    _readOnWorker(pageNumber);
  } else {
    // Before every render queued: a page in view waits for this.
    QFuture<void> reading = PdfiumWorker::instance().computeRanked(
        PdfRenderPriority::visible, [self = shared_from_this(), pageNumber] { self->_readOnWorker(pageNumber); });
    reading.waitForFinished();
  }
  std::lock_guard lock(_mutex);
  // Looked up again because stop() may have come while the job was queued; the job then loads
  // nothing and the size alone is answered.
  return _known[index] ? _geometries[index] : sized;
}

void PdfPageGeometries::readRestInBackground() {
  {
    std::lock_guard lock(_mutex);
    if (_stopped || (_sizesKnown.load() == _pageCount &&
                     std::all_of(_known.begin(), _known.end(), [](bool known) { return known; }))) {
      return;
    }
  }
  // The job holds a shared pointer, so the object outlives its place in the queue.
  PdfiumWorker::instance().computeRanked(PdfRenderPriority::background,
                                         [self = shared_from_this()] { self->_readNextBatch(); });
}

void PdfPageGeometries::readAllOnWorker() {
  _readSizesOnWorker(_pageCount);
  for (int pageNumber = 1; pageNumber <= pageCount(); ++pageNumber) _readOnWorker(pageNumber);
}

void PdfPageGeometries::stop() {
  std::lock_guard lock(_mutex);
  _stopped = true;
}

// Does not look at the stop flag, which bars loading pages but not reading sizes. After this,
// _size() no longer needs the worker.
void PdfPageGeometries::readSizesBeforeClose() { _readSizesOnWorker(_pageCount); }

bool PdfPageGeometries::_isKnown(int pageNumber) const {
  std::lock_guard lock(_mutex);
  return _known[size_t(pageNumber - 1)];
}

void PdfPageGeometries::_readOnWorker(int pageNumber) {
  const size_t index = size_t(pageNumber - 1);
  {
    std::lock_guard lock(_mutex);
    // Several jobs may be queued for one page; those after the first end here.
    if (_known[index] || _stopped) return;
  }
  // The close job runs on this thread after this one: the document stays
  // open while the page loads.
  const Size size = _size(pageNumber);
  PdfPageGeometry geometry{.width = size.width, .height = size.height};
  try {
    geometry = loadGeometry(_document, pageNumber);
  } catch (const PdfException&) {
    // Its renders fail likewise.
  }
  // Kept after a failure too, with the size alone, so the page is not tried again.
  _keep(pageNumber, geometry);
}

void PdfPageGeometries::_readNextBatch() {
  {
    std::lock_guard lock(_mutex);
    if (_stopped) return;
  }
  if (const int known = _sizesKnown.load(std::memory_order_relaxed); known < _pageCount) {
    // Sizes are finished before any page is loaded here. For 100 pages with 8 known, the batches
    // reach 40, 72 and 100, and queuing anew each time lets more urgent jobs in between.
    _readSizesOnWorker(known + sizesPerBatch);
    readRestInBackground();
    return;
  }
  int loaded = 0;
  while (_nextInBackground <= pageCount() && loaded < pagesPerBatch) {
    {
      std::lock_guard lock(_mutex);
      if (_stopped) return;
    }
    // Pages already known are passed over without counting towards the batch, so one job may skip
    // many pages but loads at most pagesPerBatch.
    if (!_isKnown(_nextInBackground)) {
      _readOnWorker(_nextInBackground);
      ++loaded;
    }
    ++_nextInBackground;
  }
  if (_nextInBackground <= pageCount()) readRestInBackground();
}
