#include "pages/study/state_machine/tool_draw_document_strokes.h"

#include "utils/stroke_bounds.h"

#include <QSet>

#include <algorithm>

namespace {

const DrawPathList noStrokes;

}  // namespace

void ToolDrawDocumentStrokes::replaceAll(const DrawPathList& strokes) {
  _pages.clear();
  _indexes.clear();
  // A stroke another tool shows as its own moving copy is not painted here.
  for (const auto& stroke : strokes)
    if (stroke->visable) _pages[stroke->pageNumber].push_back(stroke);
}

void ToolDrawDocumentStrokes::applyChange(const DrawPathChageInfo& change) {
  QSet<QString> ids;
  std::vector<qint64> pages;
  const auto note = [&](const DrawPathList& strokes) {
    for (const auto& stroke : strokes) {
      ids.insert(stroke->id);
      if (std::find(pages.begin(), pages.end(), stroke->pageNumber) == pages.end()) pages.push_back(stroke->pageNumber);
    }
  };
  note(change.oldPaths);
  note(change.newPaths);
  const bool update = change.changeType == EDrawPathChageType::update;
  std::map<QString, std::size_t> places;
  for (qint64 pageNumber : pages) {
    auto found = _pages.find(pageNumber);
    if (found == _pages.end()) continue;
    DrawPathList& list = found->second;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (update && ids.contains(list[i]->id)) places.emplace(list[i]->id, i);
    std::erase_if(list, [&](const auto& stroke) { return ids.contains(stroke->id); });
    if (const auto index = _indexes.find(pageNumber); index != _indexes.end())
      for (const QString& id : ids) index->second.remove(id);
  }
  for (const auto& stroke : change.newPaths) {
    DrawPathList& list = _pages[stroke->pageNumber];
    const auto place = places.find(stroke->id);
    const std::size_t at = place == places.end() ? list.size() : std::min(place->second, list.size());
    list.insert(list.begin() + std::ptrdiff_t(at), stroke);
    if (const auto index = _indexes.find(stroke->pageNumber); index != _indexes.end())
      index->second.upsert(stroke->id, _boundsOf(*stroke), stroke);
  }
  if (update)
    for (qint64 pageNumber : pages) _indexes.erase(pageNumber);
}

void ToolDrawDocumentStrokes::append(const std::shared_ptr<DrawPath>& stroke) {
  _pages[stroke->pageNumber].push_back(stroke);
  if (const auto index = _indexes.find(stroke->pageNumber); index != _indexes.end())
    index->second.upsert(stroke->id, _boundsOf(*stroke), stroke);
}

bool ToolDrawDocumentStrokes::replaceInPlace(const std::shared_ptr<DrawPath>& held,
                                             const std::shared_ptr<DrawPath>& stroke) {
  const auto found = _pages.find(held->pageNumber);
  if (found == _pages.end() || stroke->pageNumber != held->pageNumber) return false;
  const auto place = std::find(found->second.begin(), found->second.end(), held);
  if (place == found->second.end()) return false;
  *place = stroke;
  if (const auto index = _indexes.find(stroke->pageNumber); index != _indexes.end()) {
    index->second.remove(held->id);
    index->second.upsert(stroke->id, _boundsOf(*stroke), stroke);
  }
  return true;
}

// An eraser takes many strokes off pages of thousands: the index finds the
// object by its id, so the list is searched by address alone.
bool ToolDrawDocumentStrokes::remove(qint64 pageNumber, const QString& id) {
  const auto found = _pages.find(pageNumber);
  if (found == _pages.end()) return false;
  Index& index = _index(pageNumber);
  const std::shared_ptr<DrawPath>* held = index.find(id);
  if (!held) return false;
  DrawPathList& list = found->second;
  const auto place = std::find(list.begin(), list.end(), *held);
  if (place == list.end()) return false;
  list.erase(place);
  index.remove(id);
  return true;
}

const DrawPathList& ToolDrawDocumentStrokes::page(qint64 pageNumber) const {
  const auto found = _pages.find(pageNumber);
  return found == _pages.end() ? noStrokes : found->second;
}

DrawPathList ToolDrawDocumentStrokes::query(qint64 pageNumber, const QRectF& rect) {
  if (!_pages.contains(pageNumber)) return {};
  return _index(pageNumber).query(rect);
}

std::vector<qint64> ToolDrawDocumentStrokes::pageNumbers() const {
  std::vector<qint64> numbers;
  for (const auto& [pageNumber, strokes] : _pages) numbers.push_back(pageNumber);
  return numbers;
}

ToolDrawDocumentStrokes::Index& ToolDrawDocumentStrokes::_index(qint64 pageNumber) {
  const auto found = _indexes.find(pageNumber);
  if (found != _indexes.end()) return found->second;
  Index& index = _indexes.emplace(pageNumber, Index()).first->second;
  for (const auto& stroke : page(pageNumber)) index.upsert(stroke->id, _boundsOf(*stroke), stroke);
  return index;
}

QRectF ToolDrawDocumentStrokes::_boundsOf(const DrawPath& stroke) {
  return strokeBounds(stroke, false, pointsPerMillimetre);
}
