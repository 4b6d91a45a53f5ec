#include "controllers/draw_controller_scope_strokes.h"

#include "utils/stroke_bounds.h"

#include <algorithm>

DrawControllerScopeStrokes::DrawControllerScopeStrokes(const DrawPathList& strokes) { append(strokes); }

std::shared_ptr<DrawPath> DrawControllerScopeStrokes::find(const QString& id) const {
  const auto found = _byId.constFind(id);
  return found != _byId.constEnd() ? found->stroke : nullptr;
}

DrawPathList DrawControllerScopeStrokes::withIds(const QSet<QString>& ids) const {
  DrawPathList found;
  std::copy_if(_all.begin(), _all.end(), std::back_inserter(found),
               [&](const auto& stroke) { return ids.contains(stroke->id); });
  return found;
}

DrawPathList DrawControllerScopeStrokes::page(qint64 pageNumber) const {
  const auto found = _pages.find(pageNumber);
  if (found == _pages.end()) return {};
  DrawPathList strokes;
  strokes.reserve(found->second.size());
  for (const auto& [order, stroke] : found->second) strokes.push_back(stroke);
  return strokes;
}

void DrawControllerScopeStrokes::append(const DrawPathList& strokes) {
  // A stroke stored again under its id leaves its old place.
  QSet<QString> storedAgain;
  for (const auto& stroke : strokes) {
    if (_byId.contains(stroke->id)) storedAgain.insert(stroke->id);
  }
  if (!storedAgain.isEmpty()) remove(storedAgain);
  _all.insert(_all.end(), strokes.begin(), strokes.end());
  for (const auto& stroke : strokes) place(stroke, _nextOrder++);
}

void DrawControllerScopeStrokes::remove(const QSet<QString>& ids) {
  for (const auto& id : ids) {
    const auto found = _byId.constFind(id);
    if (found == _byId.constEnd()) continue;
    unplace(*found);
    _byId.erase(found);
  }
  std::erase_if(_all, [&](const auto& stroke) { return ids.contains(stroke->id); });
}

void DrawControllerScopeStrokes::replaceInPlace(const DrawPathList& strokes) {
  QHash<QString, std::shared_ptr<DrawPath>> replacements;
  for (const auto& stroke : strokes) {
    const auto held = _byId.constFind(stroke->id);
    if (held == _byId.constEnd()) continue;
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
  _pages[stroke->pageNumber].insert_or_assign(order, stroke);
  if (stroke->positionType != EPositionType::canvas) return;
  const QRectF bounds = strokeBounds(*stroke, false);
  _canvas.upsert(stroke->id, bounds, stroke);
  if (stroke->brushType == EBrushType::marker) _canvasMarkers.upsert(stroke->id, bounds, stroke);
}

void DrawControllerScopeStrokes::unplace(const Placed& placed) {
  const auto page = _pages.find(placed.stroke->pageNumber);
  if (page != _pages.end()) {
    page->second.erase(placed.order);
    if (page->second.empty()) _pages.erase(page);
  }
  _canvas.remove(placed.stroke->id);
  _canvasMarkers.remove(placed.stroke->id);
}
