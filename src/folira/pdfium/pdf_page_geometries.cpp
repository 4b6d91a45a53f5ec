#include "folira/pdfium/pdf_page_geometries.h"

#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdfium_handle.h"
#include "folira/pdfium/pdfium_library.h"
#include "folira/pdfium/pdfium_page_reading.h"
#include "folira/pdfium/pdfium_worker.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace {

// Set by read(), which runs on the PDF worker before any page exists.
std::atomic<std::thread::id> workerThread;

PdfPageGeometry loadGeometry(uintptr_t document, int pageNumber) {
  const pdfium::Api& api = PdfiumLibrary::api();
  const PdfiumHandle<pdfium::Page> page = loadPdfiumPage(api, document, pageNumber);
  return PdfiumPageReading::geometryOf(api, page.get());
}

}  // namespace

PdfPageGeometries::PdfPageGeometries(uintptr_t document, std::vector<Size> sizes)
    : _document(document), _sizes(std::move(sizes)), _geometries(_sizes.size()), _known(_sizes.size(), false) {}

std::shared_ptr<PdfPageGeometries> PdfPageGeometries::read(uintptr_t document, int pageCount) {
  workerThread = std::this_thread::get_id();
  const pdfium::Api& api = PdfiumLibrary::api();
  auto* handle = fromAddress<pdfium::Document>(document);
  std::vector<std::optional<Size>> read;
  read.reserve(size_t(std::max(pageCount, 0)));
  for (int index = 0; index < pageCount; ++index) {
    pdfium::SizeF size{};
    read.push_back(api.FPDF_GetPageSizeByIndexF(handle, index, &size) ? std::optional<Size>({size.width, size.height})
                                                                      : std::nullopt);
  }
  const auto firstRead = std::find_if(read.begin(), read.end(), [](const auto& size) { return size.has_value(); });
  std::vector<Size> sizes;
  sizes.reserve(read.size());
  Size nearest = firstRead == read.end() ? Size{} : **firstRead;
  for (const std::optional<Size>& size : read) {
    if (size) nearest = *size;
    sizes.push_back(nearest);
  }
  std::shared_ptr<PdfPageGeometries> geometries(new PdfPageGeometries(document, std::move(sizes)));
  const auto keep = [&](int pageNumber, std::optional<PdfPageGeometry> loaded) {
    const size_t index = size_t(pageNumber - 1);
    const Size& size = geometries->_sizes[index];
    geometries->_geometries[index] = loaded.value_or(PdfPageGeometry{.width = size.width, .height = size.height});
    geometries->_known[index] = true;
  };
  // The leading pages, and on until one loads: a document none of whose
  // pages loads is refused with the first failure.
  std::exception_ptr firstFailure;
  bool anyLoaded = false;
  for (int pageNumber = 1; pageNumber <= pageCount && (pageNumber <= leadingPages || !anyLoaded); ++pageNumber) {
    try {
      keep(pageNumber, loadGeometry(document, pageNumber));
      anyLoaded = true;
    } catch (const PdfException&) {
      if (!firstFailure) firstFailure = std::current_exception();
      keep(pageNumber, std::nullopt);
    }
  }
  if (!anyLoaded && firstFailure) std::rethrow_exception(firstFailure);
  // A page PDFium cannot size does not load either.
  for (int pageNumber = 1; pageNumber <= pageCount; ++pageNumber) {
    if (!read[size_t(pageNumber - 1)] && !geometries->_known[size_t(pageNumber - 1)]) keep(pageNumber, std::nullopt);
  }
  return geometries;
}

PdfPageGeometry PdfPageGeometries::of(int pageNumber) {
  const size_t index = size_t(pageNumber - 1);
  const PdfPageGeometry sized{.width = _sizes[index].width, .height = _sizes[index].height};
  {
    std::lock_guard lock(_mutex);
    if (_known[index]) return _geometries[index];
    if (_stopped) return sized;
  }
  if (std::this_thread::get_id() == workerThread.load()) {
    _readOnWorker(pageNumber);
  } else {
    // Before every render queued: a page in view waits for this.
    QFuture<void> reading = PdfiumWorker::instance().computeRanked(
        PdfRenderPriority::visible, [self = shared_from_this(), pageNumber] { self->_readOnWorker(pageNumber); });
    reading.waitForFinished();
  }
  std::lock_guard lock(_mutex);
  return _known[index] ? _geometries[index] : sized;
}

void PdfPageGeometries::readRestInBackground() {
  {
    std::lock_guard lock(_mutex);
    if (_stopped || std::all_of(_known.begin(), _known.end(), [](bool known) { return known; })) return;
  }
  PdfiumWorker::instance().computeRanked(PdfRenderPriority::background,
                                         [self = shared_from_this()] { self->_readNextBatch(); });
}

void PdfPageGeometries::readAllOnWorker() {
  for (int pageNumber = 1; pageNumber <= pageCount(); ++pageNumber) _readOnWorker(pageNumber);
}

void PdfPageGeometries::stop() {
  std::lock_guard lock(_mutex);
  _stopped = true;
}

bool PdfPageGeometries::_isKnown(int pageNumber) const {
  std::lock_guard lock(_mutex);
  return _known[size_t(pageNumber - 1)];
}

void PdfPageGeometries::_readOnWorker(int pageNumber) {
  const size_t index = size_t(pageNumber - 1);
  {
    std::lock_guard lock(_mutex);
    if (_known[index] || _stopped) return;
  }
  // The close job runs on this thread after this one: the document stays
  // open while the page loads.
  PdfPageGeometry geometry{.width = _sizes[index].width, .height = _sizes[index].height};
  try {
    geometry = loadGeometry(_document, pageNumber);
  } catch (const PdfException&) {
    // Its renders fail likewise.
  }
  std::lock_guard lock(_mutex);
  _geometries[index] = geometry;
  _known[index] = true;
}

void PdfPageGeometries::_readNextBatch() {
  int loaded = 0;
  while (_nextInBackground <= pageCount() && loaded < pagesPerBatch) {
    {
      std::lock_guard lock(_mutex);
      if (_stopped) return;
    }
    if (!_isKnown(_nextInBackground)) {
      _readOnWorker(_nextInBackground);
      ++loaded;
    }
    ++_nextInBackground;
  }
  if (_nextInBackground <= pageCount()) readRestInBackground();
}
