#include "controllers/text_search_page_text_cache.h"

#include <QFileInfo>

#include <algorithm>

TextSearchPageTextCache::FileRevision TextSearchPageTextCache::FileRevision::of(const QString& path) {
  const QFileInfo info(path);
  return {.path = path, .modified = info.lastModified(), .size = info.exists() ? info.size() : -1};
}

std::optional<QString> TextSearchPageTextCache::text(const FileRevision& file, int pageNumber) const {
  const FileTexts* held = _held(file);
  if (!held) return std::nullopt;
  const auto page = held->pages.find(pageNumber);
  if (page == held->pages.end()) return std::nullopt;
  return page->second;
}

std::vector<int> TextSearchPageTextCache::pageNumbers(const FileRevision& file) const {
  std::vector<int> numbers;
  if (const FileTexts* held = _held(file)) {
    for (const auto& [pageNumber, text] : held->pages) numbers.push_back(pageNumber);
  }
  return numbers;
}

const TextSearchPageTextCache::FileTexts* TextSearchPageTextCache::_held(const FileRevision& file) const {
  const auto held = std::find_if(_files.begin(), _files.end(), [&](const FileTexts& texts) { return texts.file == file; });
  return held == _files.end() ? nullptr : &*held;
}

void TextSearchPageTextCache::store(const FileRevision& file, int pageNumber, const QString& text) {
  auto held = std::find_if(_files.begin(), _files.end(),
                           [&](const FileTexts& texts) { return texts.file.path == file.path; });
  if (held != _files.end() && held->file != file) {
    _drop(held);
    held = _files.end();
  }
  if (held == _files.end()) {
    _files.push_front({.file = file, .pages = {}, .units = 0});
  } else {
    _files.splice(_files.begin(), _files, held);
  }
  FileTexts& texts = _files.front();
  while (_units + text.size() > _maxUnits && _files.size() > 1) _drop(std::prev(_files.end()));
  if (_units + text.size() > _maxUnits || texts.pages.contains(pageNumber)) return;
  texts.pages.emplace(pageNumber, text);
  texts.units += text.size();
  _units += text.size();
}

void TextSearchPageTextCache::_drop(std::list<FileTexts>::iterator files) {
  _units -= files->units;
  _files.erase(files);
}
