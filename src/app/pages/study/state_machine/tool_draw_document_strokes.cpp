/*
 * Holds the strokes of each page in a list that fixes the paint order and, once a query or a
 * removal has needed it, also in an index by id and area. The list is the source and the index is
 * derived from it, so each change either updates both or drops the index, which _index then builds
 * again from the list. Both share the same DrawPath objects, and removal relies on that when it
 * compares addresses.
 */
#include "pages/study/state_machine/tool_draw_document_strokes.h"

#include "utils/stroke_bounds.h"

#include <QSet>

#include <algorithm>
#include <unordered_set>

namespace {

// page() answers a reference, so an unknown page needs an empty list that outlives the call.
const DrawPathList noStrokes;
// Strokes are small and pages hold thousands of them: fine cells keep an
// eraser's query to the strokes near it.
constexpr double strokeCopyIndexCellSize = 32;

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
    // Places are noted before anything is removed. With A, B, C on a page and B updated, B has
    // place 1, the list shrinks to A, C, and the new B goes in at 1 again. Moved from place 5 to a
    // page of three strokes, it goes to min(5, 3) = 3, the end.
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
  // Drops the indexes of the touched pages, old and new; the next query fills them again in the
  // lists' present order.
  if (update)
    for (qint64 pageNumber : pages) _indexes.erase(pageNumber);
}

void ToolDrawDocumentStrokes::append(const std::shared_ptr<DrawPath>& stroke) {
  _pages[stroke->pageNumber].push_back(stroke);
  // An index not built yet needs nothing: _index will read the stroke from the list.
  if (const auto index = _indexes.find(stroke->pageNumber); index != _indexes.end())
    index->second.upsert(stroke->id, _boundsOf(*stroke), stroke);
}

bool ToolDrawDocumentStrokes::replaceInPlace(const std::shared_ptr<DrawPath>& held,
                                             const std::shared_ptr<DrawPath>& stroke) {
  const auto found = _pages.find(held->pageNumber);
  if (found == _pages.end() || stroke->pageNumber != held->pageNumber) return false;
  // Matches the object, not its id. The new stroke may carry another id, so the index entry is
  // removed under the old one and entered under the new.
  const auto place = std::find(found->second.begin(), found->second.end(), held);
  if (place == found->second.end()) return false;
  *place = stroke;
  if (const auto index = _indexes.find(stroke->pageNumber); index != _indexes.end()) {
    index->second.remove(held->id);
    index->second.upsert(stroke->id, _boundsOf(*stroke), stroke);
  }
  return true;
}

std::size_t ToolDrawDocumentStrokes::remove(const DrawPathList& strokes) {
  std::map<qint64, std::unordered_set<const DrawPath*>> held;
  for (const auto& stroke : strokes) {
    if (!_pages.contains(stroke->pageNumber)) continue;
    Index& index = _index(stroke->pageNumber);
    // The index turns an id into the object held under it, which may differ from the one passed
    // in. Its address is taken before the entry is removed, and an id passed twice is found only
    // once, so it counts once.
    if (const std::shared_ptr<DrawPath>* found = index.find(stroke->id)) {
      held[stroke->pageNumber].insert(found->get());
      index.remove(stroke->id);
    }
  }
  std::size_t removed = 0;
  for (const auto& page : held) {
    const auto& gone = page.second;
    removed += std::erase_if(_pages[page.first], [&gone](const auto& stroke) { return gone.contains(stroke.get()); });
  }
  return removed;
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
  // A page stays listed after its last stroke has gone, since removal empties the list but keeps
  // the page's entry.
  std::vector<qint64> numbers;
  for (const auto& [pageNumber, strokes] : _pages) numbers.push_back(pageNumber);
  return numbers;
}

std::vector<qint64> ToolDrawDocumentStrokes::indexedPageNumbers() const {
  std::vector<qint64> numbers;
  for (const auto& [pageNumber, index] : _indexes) numbers.push_back(pageNumber);
  return numbers;
}

ToolDrawDocumentStrokes::Index& ToolDrawDocumentStrokes::_index(qint64 pageNumber) {
  const auto found = _indexes.find(pageNumber);
  if (found != _indexes.end()) return found->second;
  Index& index = _indexes.emplace(pageNumber, Index(strokeCopyIndexCellSize)).first->second;
  for (const auto& stroke : page(pageNumber)) index.upsert(stroke->id, _boundsOf(*stroke), stroke);
  return index;
}

QRectF ToolDrawDocumentStrokes::_boundsOf(const DrawPath& stroke) {
  return strokeBounds(stroke, false, pointsPerMillimetre);
}
