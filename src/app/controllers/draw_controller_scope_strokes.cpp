/*
 * Keeps the strokes of a scope in several views that change together: a full list, a hash by id, a
 * map per page and two canvas indexes. append, remove and replaceInPlace edit the full list
 * themselves and go through place and unplace for the pages and indexes. The order number that
 * append hands out ties the views together: it sorts the full list, keys the page maps and lets
 * remove find its starting point by binary search. pageList builds a page's list on demand and
 * keeps it until place or unplace drops it.
 */
#include "controllers/draw_controller_scope_strokes.h"

#include "utils/stroke_bounds.h"

#include <algorithm>
#include <optional>
#include <vector>

DrawControllerScopeStrokes::DrawControllerScopeStrokes(const DrawPathList& strokes) { append(strokes); }

std::shared_ptr<DrawPath> DrawControllerScopeStrokes::find(const QString& id) const {
  const auto found = _byId.constFind(id);
  return found != _byId.constEnd() ? found->stroke : nullptr;
}

DrawPathList DrawControllerScopeStrokes::withIds(const QSet<QString>& ids) const {
  // Through the ids, not the whole list: an undo or an erase names a few
  // strokes of thousands.
  std::vector<const Placed*> held;
  for (const auto& id : ids) {
    if (const auto found = _byId.constFind(id); found != _byId.constEnd()) held.push_back(&*found);
  }
  // Neither the set nor the hash keeps drawing order, so it is restored from the order numbers.
  std::sort(held.begin(), held.end(), [](const Placed* left, const Placed* right) { return left->order < right->order; });
  DrawPathList found;
  found.reserve(held.size());
  for (const Placed* placed : held) found.push_back(placed->stroke);
  return found;
}

std::shared_ptr<const DrawPathList> DrawControllerScopeStrokes::pageList(qint64 pageNumber) const {
  // One for every page without strokes: empty is empty whenever asked.
  static const auto noStrokes = std::make_shared<const DrawPathList>();
  const auto found = _pages.find(pageNumber);
  if (found == _pages.end()) return noStrokes;
  const Page& page = found->second;
  if (!page.list) {
    auto strokes = std::make_shared<DrawPathList>();
    strokes->reserve(page.byOrder.size());
    for (const auto& [order, stroke] : page.byOrder) strokes->push_back(stroke);
    page.list = std::move(strokes);
  }
  return page.list;
}

void DrawControllerScopeStrokes::append(const DrawPathList& strokes) {
  // A stroke stored again under its id leaves its old place.
  QSet<QString> storedAgain;
  for (const auto& stroke : strokes) {
    if (_byId.contains(stroke->id)) storedAgain.insert(stroke->id);
  }
  // Must run before the new strokes join _all, since remove erases by id and would take them out
  // too. With A, B, C held, appending A again gives B, C, A.
  if (!storedAgain.isEmpty()) remove(storedAgain);
  _all.insert(_all.end(), strokes.begin(), strokes.end());
  for (const auto& stroke : strokes) place(stroke, _nextOrder++);
}

void DrawControllerScopeStrokes::remove(const QSet<QString>& ids) {
  std::optional<quint64> earliest;
  for (const auto& id : ids) {
    if (const auto found = _byId.constFind(id); found != _byId.constEnd()) {
      earliest = std::min(found->order, earliest.value_or(found->order));
    }
  }
  if (!earliest) return;
  // The list is in order of placing: only what lies from the earliest
  // doomed stroke on is looked at, which for the newest strokes is a few.
  const auto first = std::lower_bound(_all.begin(), _all.end(), *earliest, [this](const auto& stroke, quint64 order) {
    // Reads the order numbers from _byId, so the doomed entries may leave the hash only after this
    // search. With orders 0, 1, 4, 7 and the last two doomed, it lands on the third stroke.
    return _byId.value(stroke->id).order < order;
  });
  _all.erase(std::remove_if(first, _all.end(), [&](const auto& stroke) { return ids.contains(stroke->id); }),
             _all.end());
  for (const auto& id : ids) {
    const auto found = _byId.constFind(id);
    if (found == _byId.constEnd()) continue;
    unplace(*found);
    _byId.erase(found);
  }
}

void DrawControllerScopeStrokes::replaceInPlace(const DrawPathList& strokes) {
  QHash<QString, std::shared_ptr<DrawPath>> replacements;
  for (const auto& stroke : strokes) {
    const auto held = _byId.constFind(stroke->id);
    if (held == _byId.constEnd()) continue;
    // A copy, because place overwrites the hash entry. unplace needs the old stroke to find its
    // old page; place then reuses the old order number, so the drawing position stays even when
    // the page changes.
    const Placed previous = *held;
    unplace(previous);
    place(stroke, previous.order);
    replacements.insert(stroke->id, stroke);
  }
  if (replacements.isEmpty()) return;
  for (auto& stroke : _all) stroke = replacements.value(stroke->id, stroke);
}

void DrawControllerScopeStrokes::place(const std::shared_ptr<DrawPath>& stroke, quint64 order) {
  _byId.insert(stroke->id, Placed{order, stroke});
  Page& page = _pages[stroke->pageNumber];
  page.byOrder.insert_or_assign(order, stroke);
  page.list.reset();
  if (stroke->positionType != EPositionType::canvas) return;
  const QRectF bounds = strokeBounds(*stroke, false);
  _canvas.upsert(stroke->id, bounds, stroke);
  if (stroke->brushType == EBrushType::marker) _canvasMarkers.upsert(stroke->id, bounds, stroke);
}

void DrawControllerScopeStrokes::unplace(const Placed& placed) {
  // Looked up by the held stroke's own pageNumber, which therefore must not change between place
  // and unplace.
  const auto page = _pages.find(placed.stroke->pageNumber);
  if (page != _pages.end()) {
    page->second.byOrder.erase(placed.order);
    page->second.list.reset();
    if (page->second.byOrder.empty()) _pages.erase(page);
  }
  _canvas.remove(placed.stroke->id);
  _canvasMarkers.remove(placed.stroke->id);
}
