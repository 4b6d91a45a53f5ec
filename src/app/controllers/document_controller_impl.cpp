/*
 * Holds the workspace's documents, tabs, viewports and widths in memory and mirrors them into one
 * visual-info row. Loading reads the documents and the row, and _apply turns them into lists that
 * agree with each other. Operations such as opening or closing a tab then change those lists, call
 * _notify so that views rebuild, and store the result through _updateVisualInfoAsync. Viewers are
 * kept by viewport index and document key, so closing a viewport shifts them along with the lists.
 * Zoom and pull requests go to the PDF viewer or the canvas, depending on the type of the document
 * shown.
 */
#include "controllers/document_controller_impl.h"

#include "controllers/document_view_matrix.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "database/repos/study_document_repos.h"
#include "database/repos/study_document_visual_info_repos.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "base/registered_controller.h"
#include "toolkit/async/detach.h"

#include <QDebug>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

namespace {

// Starts with one empty viewport of full width, since the viewport lists are expected to hold at
// least one entry.
StudyDocumentVisualInfo freshRow(const QString& studySetId) {
  return {.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
          .studySetId = studySetId,
          .openedDocuments = {},
          .documentOrder = {},
          .displayDocuments = {std::nullopt},
          .pdfViewPortWidths = {1.0},
          .tabListVisable = true,
          .activatedViewPortIndex = 0,
          .activeLayerIds = {}};
}

QString keyOf(const std::optional<StudyDocument>& document) {
  return document ? document->filePathName : QString();
}

}  // namespace

DocumentControllerImpl::DocumentControllerImpl(StudySet studySet, std::optional<QString> initialDocument)
    : _studySet(std::move(studySet)), _initialDocument(std::move(initialDocument)) {}

void DocumentControllerImpl::normaliseWidths(std::vector<double>& widths) {
  // Scales the shares to a sum of 1 and keeps their proportions: {0.5, 0.25} becomes about {0.667,
  // 0.333}. If the sum is not positive, each gets an equal share. An empty list never enters the
  // loop, so nothing is divided by its size.
  const double sum = std::accumulate(widths.begin(), widths.end(), 0.0);
  for (double& width : widths) width = sum > 0 ? width / sum : 1.0 / double(widths.size());
}

// Does not wait for the load; whoever needs the loaded state awaits initAsync, which shares the
// same task.
void DocumentControllerImpl::onInit() { tk::detach(initAsync(), QStringLiteral("loading the documents of the workspace")); }

// Loading and applying.

QCoro::Task<void> DocumentControllerImpl::initAsync() {
  if (!_initTask) _initTask.emplace(_loadAsync());
  co_await *_initTask;
}

QCoro::Task<void> DocumentControllerImpl::_loadAsync() {
  // Keeps the controller alive across the awaits. It needs an owning shared_ptr, so loading cannot
  // be started from the constructor.
  auto self = shared_from_this();
  auto read = co_await StudyDocumentRepos().getListAsync(_studySet.id);
  const auto row = co_await _readOrInsertRowAsync();
  // Must come before the initial document is opened, because _find and openDocumentAsync work on
  // the lists filled here.
  _apply(std::move(read), row.value_or(freshRow(_studySet.id)));
  if (_initialDocument) {
    if (const StudyDocument* wanted = _find(*_initialDocument)) co_await openDocumentAsync(*wanted);
  }
}

QCoro::Task<std::optional<StudyDocumentVisualInfo>> DocumentControllerImpl::_readOrInsertRowAsync() {
  StudyDocumentVisualInfoRepos repos;
  auto row = co_await repos.getAsync(_studySet.id);
  if (row) co_return row;
  // Without a row no later write of the pane's state would land.
  StudyDocumentVisualInfo fresh = freshRow(_studySet.id);
  // The fresh row is returned whatever the insert reports, so the workspace can open with the
  // default state.
  co_await repos.insertAsync(fresh);
  co_return fresh;
}

void DocumentControllerImpl::_apply(std::vector<StudyDocument> read, StudyDocumentVisualInfo row) {
  // The new lists are built in locals and moved into the members together near the end, so
  // listeners are notified only once they all agree. The pointers from readKey point into read,
  // which must not change until then.
  _visualInfo = row;
  _persistentStateApplied = true;
  const auto readKey = [&](const QString& key) -> const StudyDocument* {
    const auto found = std::find_if(read.begin(), read.end(), [&](const StudyDocument& d) { return d.filePathName == key; });
    return found == read.end() ? nullptr : &*found;
  };
  std::vector<StudyDocument> ordered;
  std::set<QString> taken;
  // The stored order comes first, without unknown or repeated keys; documents it does not name
  // follow in the order read. With a, b, c read and the order {c, x, a}, the list becomes c, a, b.
  for (const QString& key : row.documentOrder) {
    if (const StudyDocument* document = readKey(key); document && taken.insert(key).second) ordered.push_back(*document);
  }
  for (const StudyDocument& document : read) {
    if (taken.insert(document.filePathName).second) ordered.push_back(document);
  }
  std::vector<StudyDocument> opened;
  for (const QString& key : row.openedDocuments) {
    if (const StudyDocument* document = readKey(key)) opened.push_back(*document);
  }
  std::vector<std::optional<StudyDocument>> displayed;
  for (const auto& key : row.displayDocuments) {
    const StudyDocument* document = key ? readKey(*key) : nullptr;
    displayed.push_back(document ? std::optional(*document) : std::nullopt);
  }
  if (!read.empty()) {
    // Empty viewports take the first open tab, or the first document read when no tab is left. The
    // loop after this makes each shown document a tab as well: tabs {b} with viewports {none, a}
    // become viewports {b, a} and tabs {b, a}.
    const StudyDocument fallback = opened.empty() ? read.front() : opened.front();
    for (auto& entry : displayed) {
      if (!entry) entry = fallback;
    }
    if (displayed.empty()) displayed.push_back(fallback);
    for (const auto& entry : displayed) {
      const bool isOpen = std::any_of(opened.begin(), opened.end(),
                                      [&](const StudyDocument& d) { return d.filePathName == entry->filePathName; });
      if (!isOpen) opened.push_back(*entry);
    }
  } else {
    displayed = {std::nullopt};
  }
  const size_t count = displayed.size();
  std::vector<double> widths;
  if (read.empty()) {
    widths = {1.0};
  } else {
    // Missing shares are filled with an equal part, surplus ones are dropped and the rest is
    // scaled to 1. For three viewports and stored shares {0.5, 0.5}, a third of 1/3 is added,
    // which gives {0.375, 0.375, 0.25}.
    widths = row.pdfViewPortWidths.empty() ? std::vector<double>(count, 1.0 / double(count)) : row.pdfViewPortWidths;
    while (widths.size() < count) widths.push_back(1.0 / double(count));
    widths.resize(count);
    normaliseWidths(widths);
  }
  _documents = std::move(ordered);
  _opened = std::move(opened);
  _displayed = std::move(displayed);
  _widths = std::move(widths);
  // The stored index may point past the viewports that are left: 5 with two viewports becomes 1.
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  _active = int(std::clamp<qint64>(row.activatedViewPortIndex, 0, std::max<qint64>(qint64(count) - 1, 0)));
  _tabListVisable = row.tabListVisable;
  // Runs after the members are replaced, because it decides by the new documents and the new
  // number of viewports.
  _pruneViewers();
  _notify();
}

// Counts up because setting an equal value would notify nobody.
void DocumentControllerImpl::_notify() { stateRevision.set(stateRevision.value() + 1); }

QCoro::Task<void> DocumentControllerImpl::reloadFromPersistenceAsync() {
  auto self = shared_from_this();
  auto read = co_await StudyDocumentRepos().getListAsync(_studySet.id);
  const auto row = co_await _readOrInsertRowAsync();
  _apply(std::move(read), row.value_or(freshRow(_studySet.id)));
}

QCoro::Task<void> DocumentControllerImpl::reloadPageMetadataAsync() {
  auto self = shared_from_this();
  const auto read = co_await StudyDocumentRepos().getListAsync(_studySet.id);
  for (const StudyDocument& document : read) {
    // Documents that are not listed are skipped, and listed ones missing from the read stay; only
    // the records are refreshed, not which documents are listed.
    if (_find(document.filePathName)) _replaceEverywhere(document);
  }
  _notify();
}

// Lookups.

const StudyDocument* DocumentControllerImpl::_find(const QString& filePathName) const {
  const auto found = std::find_if(_documents.begin(), _documents.end(),
                                  [&](const StudyDocument& d) { return d.filePathName == filePathName; });
  // The pointer leads into _documents and is valid only until that list changes, so callers copy
  // the record before they await.
  return found == _documents.end() ? nullptr : &*found;
}

StudyDocument* DocumentControllerImpl::_findMutable(const QString& filePathName) {
  // The cast is allowed because this method is not const, so the elements themselves are not const
  // either.
  return const_cast<StudyDocument*>(_find(filePathName));
}

bool DocumentControllerImpl::_isOpen(const QString& filePathName) const {
  return std::any_of(_opened.begin(), _opened.end(), [&](const StudyDocument& d) { return d.filePathName == filePathName; });
}

std::optional<StudyDocument> DocumentControllerImpl::activatedDocument() const {
  if (_active < 0 || size_t(_active) >= _displayed.size()) return std::nullopt;
  return _displayed[_active];
}

// Tabs and viewports.

QCoro::Task<void> DocumentControllerImpl::openDocumentAsync(StudyDocument document, bool insertAtFirst,
                                                           std::optional<int> viewPortIndex) {
  auto self = shared_from_this();
  // Comes before any change to the viewports, while the documents whose views are saved are still
  // the ones shown.
  co_await _saveVisibleDocumentMatricesAsync();
  // Looked up after the await, since the list may have changed meanwhile. The listed record is
  // used from here on, not the one passed in, which may be older.
  const StudyDocument* listed = _find(document.filePathName);
  if (!listed) co_return;
  const StudyDocument held = *listed;
  if (!_isOpen(held.filePathName)) {
    _opened.insert(insertAtFirst ? _opened.begin() : _opened.end(), held);
    _notify();
    co_await _updateVisualInfoAsync();
  } else if (insertAtFirst) {
    std::erase_if(_opened, [&](const StudyDocument& d) { return d.filePathName == held.filePathName; });
    _opened.insert(_opened.begin(), held);
    _notify();
    co_await _updateVisualInfoAsync();
  }
  const int target = viewPortIndex.value_or(_active);
  co_await _showDocumentAsync(held, target);
  // The size is checked after showing, because a target equal to the old number of viewports has
  // just added one. A target that was out of range leaves the active viewport as it is.
  if (target != _active && size_t(target) < _displayed.size()) {
    _active = target;
    _notify();
  }
}

QCoro::Task<void> DocumentControllerImpl::_showDocumentAsync(StudyDocument document, int viewPortIndex) {
  const size_t count = _displayed.size();
  // An index equal to the number of viewports is allowed and adds one at the end; anything beyond
  // it is refused.
  if (!_isOpen(document.filePathName) || viewPortIndex < 0 || size_t(viewPortIndex) > count) co_return;
  if (size_t(viewPortIndex) == count) {
    // The present viewports shrink evenly to make room for an equal share. With {0.6, 0.4} keep is
    // 2/3, giving about {0.4, 0.267}, and the new viewport takes the remaining 0.333. Taking the
    // remainder keeps the sum at 1 despite rounding.
    const double keep = 1.0 - 1.0 / double(count + 1);
    for (double& width : _widths) width *= keep;
    _widths.push_back(1.0 - std::accumulate(_widths.begin(), _widths.end(), 0.0));
    _displayed.push_back(document);
  } else {
    // The document is already there, so neither a notification nor a write is needed.
    if (keyOf(_displayed[viewPortIndex]) == document.filePathName) co_return;
    _displayed[viewPortIndex] = document;
  }
  _notify();
  co_await _updateVisualInfoAsync();
}

QCoro::Task<void> DocumentControllerImpl::activateDocumentFromTabAsync(StudyDocument document) {
  auto self = shared_from_this();
  if (!_isOpen(document.filePathName)) co_return;
  co_await _saveVisibleDocumentMatricesAsync();
  co_await _showDocumentAsync(document, _active);
  _notify();
}

QCoro::Task<void> DocumentControllerImpl::closeDocumentAsync(StudyDocument document) {
  auto self = shared_from_this();
  if (_opened.size() < 2) co_return;
  co_await _saveVisibleDocumentMatricesAsync();
  const QString key = document.filePathName;
  if (std::erase_if(_opened, [&](const StudyDocument& d) { return d.filePathName == key; }) == 0) co_return;
  _notify();
  // The tab is already removed, so the first tab is another document, and the check for two tabs
  // above ensures that there is one. The viewers of the closed document are dropped only after its
  // viewports have moved on.
  for (size_t index = 0; index < _displayed.size(); ++index) {
    if (keyOf(_displayed[index]) == key) co_await openDocumentAsync(_opened.front(), false, int(index));
  }
  co_await _updateVisualInfoAsync();
  for (auto& [viewport, viewers] : _viewers) viewers.erase(key);
}

QCoro::Task<void> DocumentControllerImpl::closeViewPortAsync(int viewPortIndex) {
  auto self = shared_from_this();
  const int count = int(_displayed.size());
  if (viewPortIndex < 0 || viewPortIndex > count - 1 || count == 1) co_return;
  co_await _saveVisibleDocumentMatricesAsync();
  _removeViewport(viewPortIndex);
  _notify();
  co_await _updateVisualInfoAsync();
}

void DocumentControllerImpl::_removeViewport(int viewPortIndex) {
  const int count = int(_displayed.size());
  // count is still the old number, so count - 2 is the last index after the removal: with three
  // viewports, an active index of 2 becomes 1.
  if (_active > count - 2) _active = count - 2;
  _widths.erase(_widths.begin() + viewPortIndex);
  normaliseWidths(_widths);
  _displayed.erase(_displayed.begin() + viewPortIndex);
  // Viewers behind the closed viewport move down one index to stay in step with _displayed:
  // closing 1 of 0, 1 and 2 keeps 0, drops 1 and turns 2 into 1. A new map avoids clashes with
  // keys not yet moved.
  ViewerMap shifted;
  for (auto& [index, viewers] : _viewers) {
    if (index != viewPortIndex) shifted.emplace(index > viewPortIndex ? index - 1 : index, std::move(viewers));
  }
  _viewers = std::move(shifted);
  if (const auto overlay = registeredController<DocumentZoomOverlayController>()) overlay->removeViewport(viewPortIndex);
  // Sent after the lists and viewers are shifted, so listeners that read the controller find the
  // new indices.
  viewPortClosed.notify(viewPortIndex);
}

void DocumentControllerImpl::setActivatedViewPortIndex(int viewPortIndex) {
  if (viewPortIndex < 0 || size_t(viewPortIndex) >= _displayed.size() || viewPortIndex == _active) return;
  _active = viewPortIndex;
  _notify();
}

QCoro::Task<void> DocumentControllerImpl::updateRadioAsync(int dividerIndex, double delta) {
  auto self = shared_from_this();
  if (dividerIndex < 0 || size_t(dividerIndex) + 1 >= _widths.size()) co_return;
  // What one side gains the other loses, so the sum stays the same. From {0.5, 0.5} a delta of 0.1
  // gives {0.6, 0.4}, while 0.46 would leave the right one 0.04, under the minimum of 0.05, and
  // closes it.
  const double left = _widths[dividerIndex] + delta;
  const double right = _widths[dividerIndex + 1] - delta;
  // A tiny allowance keeps a drag of exactly the minimum on the right side
  // of the rounding of the shares.
  constexpr double epsilon = 1e-9;
  if (left >= minViewPortWidth - epsilon && right >= minViewPortWidth - epsilon) {
    _widths[dividerIndex] = left;
    _widths[dividerIndex + 1] = right;
    _notify();
    co_await _updateVisualInfoAsync();
    co_return;
  }
  co_await closeViewPortAsync(left < minViewPortWidth ? dividerIndex : dividerIndex + 1);
}

QCoro::Task<void> DocumentControllerImpl::setTabListVisableAsync(bool visible) {
  auto self = shared_from_this();
  if (_tabListVisable == visible) co_return;
  _tabListVisable = visible;
  _notify();
  // Until _apply has run, _visualInfo does not hold the stored row, so a write would not be based
  // on it.
  if (_persistentStateApplied) co_await _updateVisualInfoAsync();
}

QCoro::Task<bool> DocumentControllerImpl::_updateVisualInfoAsync() {
  QStringList opened;
  for (const StudyDocument& document : _opened) opened << document.filePathName;
  std::vector<std::optional<QString>> displayed;
  for (const auto& document : _displayed) displayed.push_back(document ? std::optional(document->filePathName) : std::nullopt);
  // Rebuilds the row from the live lists; documentOrder and activeLayerIds are not among the
  // fields passed. _visualInfo takes the new state before the write is awaited and whatever the
  // write returns.
  _visualInfo = _visualInfo.copyWith({.openedDocuments = opened,
                                      .displayDocuments = displayed,
                                      .pdfViewPortWidths = _widths,
                                      .activatedViewPortIndex = _active,
                                      .tabListVisable = _tabListVisable});
  co_return co_await StudyDocumentVisualInfoRepos().updateAsync(_visualInfo);
}

// Viewers.

std::shared_ptr<PdfViewerController> DocumentControllerImpl::getOrCreatePdfViewerController(const QString& filePathName,
                                                                                          int viewportIndex) {
  // The subscripts create the entries for an unknown viewport or document, so this lookup changes
  // the map. _pruneViewers later removes those without a listed document or viewport.
  auto& viewer = _viewers[viewportIndex][filePathName];
  if (!viewer) viewer = std::make_shared<PdfViewerController>();
  return viewer;
}

std::vector<std::shared_ptr<PdfViewerController>> DocumentControllerImpl::getPdfViewerControllers(
    const QString& filePathName) {
  std::vector<std::shared_ptr<PdfViewerController>> found;
  for (const auto& [index, viewers] : _viewers) {
    if (const auto viewer = viewers.find(filePathName); viewer != viewers.end()) found.push_back(viewer->second);
  }
  return found;
}

std::shared_ptr<PdfViewerController> DocumentControllerImpl::getActivatePdfViewerController() {
  const auto active = activatedDocument();
  if (!active) return nullptr;
  // Uses find so that asking creates no entry. The viewer returned may not be ready yet, unlike
  // one from _readyViewer.
  const auto viewport = _viewers.find(_active);
  if (viewport == _viewers.end()) return nullptr;
  const auto viewer = viewport->second.find(active->filePathName);
  return viewer == viewport->second.end() ? nullptr : viewer->second;
}

std::shared_ptr<PdfViewerController> DocumentControllerImpl::_readyViewer(const QString& filePathName,
                                                                          int viewPortIndex) const {
  const auto viewport = _viewers.find(viewPortIndex);
  if (viewport == _viewers.end()) return nullptr;
  const auto viewer = viewport->second.find(filePathName);
  if (viewer == viewport->second.end() || !viewer->second->isReady()) return nullptr;
  return viewer->second;
}

void DocumentControllerImpl::invalidateDocument(const QString& filePathName) {
  for (const auto& viewer : getPdfViewerControllers(filePathName)) {
    if (viewer->isReady()) viewer->invalidate();
  }
  // Canvas viewports have no entry among the viewers and are reached through their registered
  // callbacks, each of which may be unset.
  for (const auto& canvas : viewportCallbacks.of(filePathName))
    if (canvas.invalidate) canvas.invalidate();
}

void DocumentControllerImpl::refreshDocument(const QString& filePathName) {
  for (const auto& viewer : getPdfViewerControllers(filePathName)) {
    if (viewer->isReady()) viewer->pdfDrawRefresh();
  }
  for (const auto& canvas : viewportCallbacks.of(filePathName))
    if (canvas.refresh) canvas.refresh();
}

void DocumentControllerImpl::_pruneViewers() {
  for (auto& [index, viewers] : _viewers) {
    // Viewers of unlisted documents go first, so that a viewport left without any is caught by the
    // second pass, which also drops indices beyond the viewports.
    std::erase_if(viewers, [&](const auto& viewer) { return !_find(viewer.first); });
  }
  std::erase_if(_viewers, [&](const auto& entry) {
    return size_t(entry.first) >= _displayed.size() || entry.second.empty();
  });
}

// Zoom and scrolling.

bool DocumentControllerImpl::_isZoomLocked(int viewPortIndex) const {
  const auto overlay = registeredController<DocumentZoomOverlayController>();
  // Without a registered overlay no viewport counts as locked.
  return overlay && overlay->isLocked(viewPortIndex);
}

void DocumentControllerImpl::_reportZoom(int viewPortIndex, const PdfViewerController& viewer) const {
  if (const auto overlay = registeredController<DocumentZoomOverlayController>()) {
    // m11 is the horizontal scale of the view matrix and is reported as the zoom.
    overlay->reportZoom(viewPortIndex, viewer.value().m11());
  }
}

QCoro::Task<void> DocumentControllerImpl::_zoomStepAsync(bool in) {
  auto self = shared_from_this();
  const auto active = activatedDocument();
  if (!active || _isZoomLocked(_active)) co_return;
  // Kept across the await, so the zoom is reported for the viewport that was zoomed even if
  // another becomes active meanwhile.
  const int viewport = _active;
  if (active->type == DocumentType::infiniteCanvas) {
    const auto* canvas = viewportCallbacks.find(active->filePathName, viewport);
    if (canvas && canvas->zoom) canvas->zoom(in);
    co_return;
  }
  if (active->type != DocumentType::pdf) co_return;
  const auto viewer = _readyViewer(active->filePathName, viewport);
  if (!viewer) co_return;
  co_await (in ? viewer->zoomUp() : viewer->zoomDown());
  _reportZoom(viewport, *viewer);
}

QCoro::Task<void> DocumentControllerImpl::zoomInActiveDocumentAsync() { return _zoomStepAsync(true); }

QCoro::Task<void> DocumentControllerImpl::zoomOutActiveDocumentAsync() { return _zoomStepAsync(false); }

QCoro::Task<void> DocumentControllerImpl::setActiveDocumentZoomAsync(int viewPortIndex, double zoom) {
  auto self = shared_from_this();
  if (viewPortIndex < 0 || size_t(viewPortIndex) >= _displayed.size()) co_return;
  // A copy, because _displayed may change while the zoom is awaited.
  const auto shown = _displayed[viewPortIndex];
  if (!shown || _isZoomLocked(viewPortIndex)) co_return;
  if (shown->type == DocumentType::infiniteCanvas) {
    if (const auto canvases = registeredController<InfiniteCanvasController>())
      co_await canvases->setZoomDocumentAsync(shown->filePathName, viewPortIndex, zoom);
    co_return;
  }
  if (shown->type != DocumentType::pdf) co_return;
  const auto viewer = _readyViewer(shown->filePathName, viewPortIndex);
  if (!viewer) co_return;
  co_await viewer->setZoom(viewer->centerPosition(), zoom);
  _reportZoom(viewPortIndex, *viewer);
}

QCoro::Task<void> DocumentControllerImpl::pullActiveDocumentAsync(bool up) {
  auto self = shared_from_this();
  const auto active = activatedDocument();
  if (active && active->type == DocumentType::infiniteCanvas) {
    if (const auto canvases = registeredController<InfiniteCanvasController>())
      co_await canvases->pullDocumentAsync(active->filePathName, up, _active);
    co_return;
  }
  if (!active || active->type != DocumentType::pdf) co_return;
  const auto viewer = _readyViewer(active->filePathName, _active);
  // A view without a size has no height to take the shift from.
  if (!viewer || viewer->viewSize().width() <= 0 || viewer->viewSize().height() <= 0) co_return;
  // Vertical positions grow downwards, so moving the content up needs a negative shift: at a
  // height of 1000 and a share of 0.8 it is -800.
  const double shift = zoomStepPullShare * viewer->viewSize().height() * (up ? -1 : 1);
  const QTransform& m = viewer->value();
  // Only m32, the vertical translation, changes, so the scale and the horizontal position stay.
  co_await viewer->goTo(QTransform(m.m11(), m.m12(), m.m13(), m.m21(), m.m22(), m.m23(), m.m31(), m.m32() + shift, m.m33()));
}

// Layers.

std::optional<QString> DocumentControllerImpl::getActiveLayerId(const QString& filePathName) const {
  for (const auto& [key, layerId] : _visualInfo.activeLayerIds) {
    if (key == filePathName) return layerId;
  }
  return std::nullopt;
}

QCoro::Task<bool> DocumentControllerImpl::setActiveLayerIdAsync(QString filePathName, QString layerId) {
  auto self = shared_from_this();
  if (getActiveLayerId(filePathName) == layerId) co_return true;
  // Edits a copy of the entries, replacing the document's own or adding one: {a: 1} with layer 2
  // for b becomes {a: 1, b: 2}.
  auto layers = _visualInfo.activeLayerIds;
  const auto found = std::find_if(layers.begin(), layers.end(), [&](const auto& entry) { return entry.first == filePathName; });
  if (found != layers.end()) {
    found->second = layerId;
  } else {
    layers.emplace_back(filePathName, layerId);
  }
  // Memory takes the new layer before the write is awaited, so getActiveLayerId answers with it at
  // once and later writes of the row start from it.
  _visualInfo = _visualInfo.copyWith({.activeLayerIds = layers});
  co_return co_await StudyDocumentVisualInfoRepos().updateAsync(_visualInfo);
}
