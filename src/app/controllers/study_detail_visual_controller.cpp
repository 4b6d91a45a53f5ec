/*
 * Decides which of the document, mind-map and card views stand side by side and what share of the
 * width each one gets. visualInfo holds a visibility flag and a rate for each view; onInit starts
 * loading it, and changes are made on a copy that is then published again. Toggling a view shares
 * the width out anew, dragging moves width between two neighbours, and single-view mode reduces
 * the columns to one. Saving runs detached, so the new layout shows before it is stored. Rates do
 * not depend on pixels; only _availableWidth turns them into widths.
 */
#include "controllers/study_detail_visual_controller.h"

#include "toolkit/async/detach.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// Returns a reference into info, so one function serves both reading and changing a flag. Readers
// such as isVisible therefore work on a copy. The cards case leaves the switch to share the final
// return.
bool& flagOf(StudyVisualInfo& info, ViewType view) {
  switch (view) {
    case ViewType::document:
      return info.documentVisible;
    case ViewType::mindMap:
      return info.mindMapVisible;
    case ViewType::cards:
      break;
  }
  return info.cardVisible;
}

double& rateOf(StudyVisualInfo& info, ViewType view) {
  switch (view) {
    case ViewType::document:
      return info.documentRate;
    case ViewType::mindMap:
      return info.mindMapRate;
    case ViewType::cards:
      break;
  }
  return info.cardRate;
}

// The columns this controller owns; the mind-map view writes the others.
tk::Json viewColumnsOf(const StudyVisualInfo& info) {
  const tk::Json row = info.toMap();
  tk::Json columns;
  for (const char* key : {"documentVisible", "mindMapVisible", "cardVisible", "documentRate", "mindMapRate", "cardRate"}) {
    columns[key] = row[key];
  }
  return columns;
}

}  // namespace

StudyDetailVisualController::StudyDetailVisualController(StudySet studySet) : _currentSet(std::move(studySet)) {}

void StudyDetailVisualController::onInit() {
  tk::detach(_inialVisualInfoAsync(), QStringLiteral("loading the workspace columns"));
}

StudyVisualInfo StudyDetailVisualController::_buildDefaultVisualInfo(const QString& studySetId) {
  return {.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
          .studySetId = studySetId,
          .documentVisible = true,
          .mindMapVisible = false,
          .cardVisible = false,
          .documentRate = 1,
          .mindMapRate = 0,
          .cardRate = 0,
          .mindMapPosition = QString(),
          .mindMapCoordinateUnitVersion = 1};
}

QCoro::Task<> StudyDetailVisualController::_inialVisualInfoAsync() {
  auto self = shared_from_this();
  std::optional<StudyVisualInfo> row = co_await _visualInfoRepos.getAsync(_currentSet.id);
  if (!row) {
    row = _buildDefaultVisualInfo(_currentSet.id);
    // The default row is inserted before it is published, so that later column updates have a row
    // to change.
    co_await _visualInfoRepos.insertAsync(*row);
  }
  visualInfo.set(row);
  // Single-view mode may have been switched on while the row was still loading, when there were no
  // visible views to reduce, so it is applied again here.
  if (_isSingleViewMode) updateSingleViewMode(true);
}

bool StudyDetailVisualController::isVisible(ViewType view) const {
  if (!visualInfo.value()) return false;
  StudyVisualInfo info = *visualInfo.value();
  return flagOf(info, view);
}

std::vector<ViewType> StudyDetailVisualController::visibleViews() const {
  std::vector<ViewType> views;
  std::copy_if(allViewTypes.begin(), allViewTypes.end(), std::back_inserter(views),
               [this](ViewType view) { return isVisible(view); });
  return views;
}

double StudyDetailVisualController::_viewRatios(ViewType view) const {
  if (!visualInfo.value()) return 0;
  StudyVisualInfo info = *visualInfo.value();
  return rateOf(info, view);
}

double StudyDetailVisualController::viewWidth(ViewType view) const {
  return std::max(0.0, _viewRatios(view) * _availableWidth);
}

void StudyDetailVisualController::_setValue(StudyVisualInfo& info, ViewType view, double rate) const {
  rateOf(info, view) = rate;
}

void StudyDetailVisualController::_publishAndSave(const StudyVisualInfo& info) {
  visualInfo.set(info.copyWith());
  tk::detach(_visualInfoRepos.updateColumnsOfAsync(_currentSet.id, viewColumnsOf(info)),
             QStringLiteral("saving the workspace columns"));
}

void StudyDetailVisualController::toggleView(ViewType view) {
  if (!visualInfo.value()) return;
  // In single-view mode, choosing a hidden view swaps it for the shown one. Choosing the shown one
  // falls through to the check that keeps the last view visible.
  if (_isSingleViewMode && !isVisible(view)) {
    _showOnlyView(view);
    return;
  }
  const auto visible = visibleViews();
  if (isVisible(view) && visible.size() == 1) {
    warning.notify(QStringLiteral("至少需要保持一个视图可见"));
    return;
  }
  StudyVisualInfo info = *visualInfo.value();
  flagOf(info, view) = !flagOf(info, view);
  // Must be published before the widths are shared out, because _distributeWidths reads the
  // visible views from visualInfo.
  visualInfo.set(info);
  _distributeWidths();
}

void StudyDetailVisualController::_showOnlyView(ViewType view) {
  if (!visualInfo.value()) return;
  StudyVisualInfo info = *visualInfo.value();
  for (ViewType each : allViewTypes) {
    flagOf(info, each) = each == view;
    rateOf(info, each) = each == view ? 1 : 0;
  }
  _publishAndSave(info);
}

void StudyDetailVisualController::_distributeWidths() {
  const auto visible = visibleViews();
  if (!visualInfo.value() || visible.empty()) return;
  StudyVisualInfo info = *visualInfo.value();
  const double n = double(visible.size());
  if (isVisible(ViewType::cards)) {
    // The card panel keeps its width, but never more than its share when
    // other views stand beside it, so that no column gets a negative width.
    const double cardShare = std::min(cardColumnWidth / _availableWidth, n > 1 ? 1 / n : 1.0);
    // With three views and a card share of 0.25, the other two get 0.375 each. When the cards
    // stand alone, the branch that divides by n - 1 is not evaluated, and the panel may take less
    // than the full width.
    for (ViewType view : visible) rateOf(info, view) = view == ViewType::cards ? cardShare : (1 - cardShare) / (n - 1);
  } else {
    for (ViewType view : visible) rateOf(info, view) = 1 / n;
  }
  _publishAndSave(info);
}

// Scales the visible rates to a sum of 1 and keeps their proportions: 0.5 and 0.75 become 0.4 and
// 0.6. A sum of zero is left alone, as it cannot be divided by.
void StudyDetailVisualController::_normalizeRatios() {
  const auto visible = visibleViews();
  if (visible.empty()) return;
  StudyVisualInfo info = *visualInfo.value();
  double sum = 0;
  for (ViewType view : visible) sum += rateOf(info, view);
  if (sum <= 0) return;
  for (ViewType view : visible) rateOf(info, view) /= sum;
  visualInfo.set(info);
}

// Of several visible views, the first in the order of allViewTypes stays. Switching the mode off
// only clears the flag; the hidden columns do not come back by themselves.
void StudyDetailVisualController::updateSingleViewMode(bool singleView) {
  _isSingleViewMode = singleView;
  const auto visible = visibleViews();
  if (singleView && visible.size() > 1) _showOnlyView(visible.front());
}

void StudyDetailVisualController::handleResize(double width) {
  // Zero, negative and non-finite widths are ignored, because other methods divide by
  // _availableWidth. The rates stay as they are, so the columns scale with the window.
  if (std::isfinite(width) && width > 0 && width != _availableWidth) _availableWidth = width;
}

std::optional<ViewType> StudyDetailVisualController::_getNextVisibleView(ViewType view) const {
  const auto visible = visibleViews();
  const auto found = std::find(visible.begin(), visible.end(), view);
  // The last visible view has no neighbour to trade width with, so adjustViewWidth does nothing
  // for it.
  if (found == visible.end() || found + 1 == visible.end()) return std::nullopt;
  return *(found + 1);
}

void StudyDetailVisualController::adjustViewWidth(ViewType view, double dx) {
  const auto next = _getNextVisibleView(view);
  if (!next || !visualInfo.value()) return;
  const double w = _availableWidth;
  // Below twice the minimum no drag can keep both columns at it: the
  // minimum then shrinks to half of what the two share.
  const double minimum = std::min(minimumColumnWidth / w, (_viewRatios(view) + _viewRatios(*next)) / 2);
  const auto clamp = [minimum](double x) { return std::clamp(x, minimum, 1.0); };
  const double rateView = _viewRatios(view);
  const double rateNext = _viewRatios(*next);
  double newView = 0;
  double newNext = 0;
  // The shrinking column is clamped first, and the other gains only what was really given up. With
  // both rates at 0.5, a minimum of 0.2 and dx / w of 0.4, the next view stops at 0.2 instead of
  // 0.1 and this one grows to 0.8, not 0.9.
  if (dx >= 0) {
    newNext = clamp(rateNext - dx / w);
    newView = clamp(rateView + (rateNext - newNext));
  } else {
    newView = clamp(rateView + dx / w);
    newNext = clamp(rateNext - (newView - rateView));
  }
  StudyVisualInfo info = *visualInfo.value();
  _setValue(info, view, newView);
  _setValue(info, *next, newNext);
  // _normalizeRatios works on visualInfo, so the new rates are published first, and the save below
  // reads the normalized result from there, not from info.
  visualInfo.set(info);
  _normalizeRatios();
  _publishAndSave(*visualInfo.value());
}
