/*
 * Looks up and stores page texts per file revision within one budget of units. The read methods
 * compare the whole revision and change nothing, so a file altered on disk simply yields nothing.
 * The storing methods go through _touch, which discards an outdated entry and moves the file to
 * the front of the list; store then frees room from the back.
 */
#include "controllers/text_search_page_text_cache.h"

#include <QFileInfo>

#include <algorithm>

TextSearchPageTextCache::FileRevision TextSearchPageTextCache::FileRevision::of(const QString& path) {
  const QFileInfo info(path);
  // A missing file gets size -1, so it never equals the revision of an existing one, even an empty
  // file of size 0.
  return {.path = path, .modified = info.lastModified(), .size = info.exists() ? info.size() : -1};
}

std::optional<QString> TextSearchPageTextCache::text(const FileRevision& file, int pageNumber) const {
  const PageTexts* page = _heldPage(file, pageNumber);
  return page ? std::optional<QString>(page->text) : std::nullopt;
}

std::shared_ptr<const TextSearchBoxedPage> TextSearchPageTextCache::boxed(const FileRevision& file,
                                                                          int pageNumber) const {
  const PageTexts* page = _heldPage(file, pageNumber);
  return page ? page->boxed : nullptr;
}

std::optional<int> TextSearchPageTextCache::pageCount(const FileRevision& file) const {
  const FileTexts* held = _held(file);
  return held ? held->pageCount : std::nullopt;
}

std::vector<int> TextSearchPageTextCache::pageNumbers(const FileRevision& file) const {
  std::vector<int> numbers;
  if (const FileTexts* held = _held(file)) {
    for (const auto& [pageNumber, page] : held->pages) numbers.push_back(pageNumber);
  }
  return numbers;
}

// The pointer leads into the list node and is valid until that file is dropped.
const TextSearchPageTextCache::FileTexts* TextSearchPageTextCache::_held(const FileRevision& file) const {
  const auto held = std::find_if(_files.begin(), _files.end(), [&](const FileTexts& texts) { return texts.file == file; });
  return held == _files.end() ? nullptr : &*held;
}

const TextSearchPageTextCache::PageTexts* TextSearchPageTextCache::_heldPage(const FileRevision& file,
                                                                             int pageNumber) const {
  const FileTexts* held = _held(file);
  if (!held) return nullptr;
  const auto page = held->pages.find(pageNumber);
  return page == held->pages.end() ? nullptr : &page->second;
}

TextSearchPageTextCache::FileTexts& TextSearchPageTextCache::_touch(const FileRevision& file) {
  // Matched by path alone, so that an entry of an older revision is found and replaced and a path
  // never has two entries.
  auto held = std::find_if(_files.begin(), _files.end(),
                           [&](const FileTexts& texts) { return texts.file.path == file.path; });
  if (held != _files.end() && held->file != file) {
    _drop(held);
    held = _files.end();
  }
  if (held == _files.end()) {
    _files.push_front({.file = file, .pages = {}, .pageCount = std::nullopt, .units = 0});
  } else {
    _files.splice(_files.begin(), _files, held);
  }
  return _files.front();
}

void TextSearchPageTextCache::store(const FileRevision& file, int pageNumber, const QString& text,
                                    std::shared_ptr<const TextSearchBoxedPage> boxed) {
  FileTexts& texts = _touch(file);
  const auto held = texts.pages.find(pageNumber);
  // A page held without its boxes takes them in when they come.
  if (held != texts.pages.end() && (held->second.boxed || !boxed)) return;
  // Counts only what is new: a page already held adds just its boxes. The loop below drops files
  // from the back and stops at one, so the current file at the front survives and texts stays
  // valid. With a limit of 100, 90 held and 20 to add, dropping a last file of 50 leaves 40, and
  // the page fits.
  const qsizetype added = (held == texts.pages.end() ? text.size() : 0) + (boxed ? boxed->units() : 0);
  while (_units + added > _maxUnits && _files.size() > 1) _drop(std::prev(_files.end()));
  if (_units + added > _maxUnits) return;
  if (held == texts.pages.end()) {
    texts.pages.emplace(pageNumber, PageTexts{.text = text, .boxed = std::move(boxed)});
  } else {
    held->second.boxed = std::move(boxed);
  }
  texts.units += added;
  _units += added;
}

void TextSearchPageTextCache::storePageCount(const FileRevision& file, int pageCount) {
  _touch(file).pageCount = pageCount;
}

void TextSearchPageTextCache::_drop(std::list<FileTexts>::iterator files) {
  _units -= files->units;
  _files.erase(files);
}
