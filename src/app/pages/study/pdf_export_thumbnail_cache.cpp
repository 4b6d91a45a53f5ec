/*
 * Keeps the entries in a map for lookup and their page numbers in a queue for the order of adding;
 * both must name the same pages, so each change touches both.
 */
#include "pages/study/pdf_export_thumbnail_cache.h"

PdfExportThumbnailCache::Entry PdfExportThumbnailCache::find(int pageNumber) const {
  const auto found = _entries.find(pageNumber);
  return found == _entries.end() ? nullptr : found->second;
}

void PdfExportThumbnailCache::add(int pageNumber, Entry thumbnail) {
  // Adding a known page again evicts nothing and moves it to the back. A new page at 48 entries
  // drops the front one; find() does not affect this order.
  if (_entries.contains(pageNumber)) std::erase(_added, pageNumber);
  else if (_entries.size() >= capacity) {
    _entries.erase(_added.front());
    _added.pop_front();
  }
  _entries[pageNumber] = std::move(thumbnail);
  _added.push_back(pageNumber);
}

void PdfExportThumbnailCache::clear() {
  _entries.clear();
  _added.clear();
}
