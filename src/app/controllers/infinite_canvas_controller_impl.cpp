/*
 * Keeps a cache of canvas configurations in front of the database and drives the pan and zoom of
 * the canvases on screen. A request for a configuration goes from the cache to one shared load per
 * document, which reads the row or inserts a default. View operations find a registered viewport
 * by index and path, set a new matrix on it and repaint; most then hand the matrix to the document
 * controller for saving. Coroutines that touch members after a suspension hold a shared pointer to
 * the controller, and arguments come by value, so neither can vanish while they wait.
 */
#include "controllers/infinite_canvas_controller_impl.h"

#include "controllers/document_controller.h"
#include "toolkit/async/detach.h"
#include "base/state_error.h"

#include <QDebug>

#include <algorithm>

namespace {

constexpr double kPullShare = 0.8;
constexpr double kCentreMargin = 160;
const QRectF kDefaultCentreRect(QPointF(-200, -200), QPointF(200, 200));

// Zooming, setting a zoom and centring pass their scale through these limits; restoring and
// pulling take the matrix's scale as it is.
double clampZoom(double zoom) {
  return std::clamp(zoom, InfiniteCanvasController::minZoom, InfiniteCanvasController::maxZoom);
}

// translate(centre) · scale(s) · translate(-scenePoint): the scene point
// shows at the centre, any rotation or skew dropped.
QTransform centredOn(QPointF scenePoint, QSizeF size, double scale) {
  // QTransform multiplies for row vectors, so the leftmost factor acts first: the scene point
  // moves to the origin, is scaled there, then moves to the viewport's middle. In another order
  // the first translation would not be scaled with the scene.
  return QTransform::fromTranslate(-scenePoint.x(), -scenePoint.y()) * QTransform::fromScale(scale, scale) *
         QTransform::fromTranslate(size.width() / 2, size.height() / 2);
}

}  // namespace

InfiniteCanvasControllerImpl::InfiniteCanvasControllerImpl(StudySet studySet,
                                                           std::shared_ptr<DocumentController> documentController)
    : _studySet(std::move(studySet)), _documentController(std::move(documentController)) {}

void InfiniteCanvasControllerImpl::onInit() {
  tk::detach(_loadConfigsAsync(), QStringLiteral("loading the canvas configurations"));
}

QString InfiniteCanvasControllerImpl::_studySetId() const {
  return _documentController ? _documentController->currentStudySet().id : _studySet.id;
}

QCoro::Task<void> InfiniteCanvasControllerImpl::_loadConfigsAsync() {
  auto self = shared_from_this();
  const auto rows = co_await _configRepos.getListAsync(_studySetId());
  // Cleared only after the read, so a read that throws leaves the map as it was. The map is not
  // observable itself; raising configRevision tells observers to look again.
  _configs.clear();
  for (const auto& row : rows) _configs.insert_or_assign(row.filePathName, row);
  configRevision.set(configRevision.value() + 1);
}

QCoro::Task<void> InfiniteCanvasControllerImpl::reloadAsync() {
  auto self = shared_from_this();
  _configs.clear();
  // A highlight stays only if its document is still among the controller's documents. Without a
  // document controller there is nothing to check against, and it stays.
  if (const auto& highlight = searchHighlight.value(); highlight && _documentController) {
    const auto& documents = _documentController->documents();
    const bool kept = std::any_of(documents.begin(), documents.end(), [&](const StudyDocument& document) {
      return document.filePathName == highlight->filePathName;
    });
    if (!kept) searchHighlight.set(std::nullopt);
  }
  co_await _loadConfigsAsync();
}

std::optional<InfiniteCanvasConfig> InfiniteCanvasControllerImpl::getConfig(const QString& filePathName) const {
  const auto found = _configs.find(filePathName);
  return found == _configs.end() ? std::nullopt : std::optional(found->second);
}

void InfiniteCanvasControllerImpl::_cache(InfiniteCanvasConfig config) {
  const QString key = config.filePathName;
  _configs.insert_or_assign(key, std::move(config));
  configRevision.set(configRevision.value() + 1);
}

// Concurrent callers for one document share a single load, so they do not each try to insert the
// missing row. The first caller puts the task in _configTasks, later ones await the same task, and
// once the configuration is cached the map of tasks is not consulted.
QCoro::Task<InfiniteCanvasConfig> InfiniteCanvasControllerImpl::ensureConfigAsync(QString filePathName) {
  auto self = shared_from_this();
  if (const auto cached = getConfig(filePathName)) co_return *cached;
  const QString studySetId = _studySetId();
  // The study set is part of the key, so one path in two sets gives two loads: set "a" and path
  // "p" make "a::p".
  const QString key = studySetId + QStringLiteral("::") + filePathName;
  auto task = _configTasks[key];
  if (!task) {
    task = std::make_shared<tk::SharedTask<InfiniteCanvasConfig>>(_ensureConfigCoreAsync(studySetId, filePathName));
    _configTasks[key] = task;
    // A failed or finished load leaves the map, unless a newer one took
    // its key.
    tk::detach([](std::weak_ptr<InfiniteCanvasControllerImpl> weak, QString key,
                  std::shared_ptr<tk::SharedTask<InfiniteCanvasConfig>> task) -> QCoro::Task<void> {
      // What this coroutine needs comes in as parameters, which live in its frame; captures would
      // die with the temporary lambda. The error is swallowed because the caller's own await of
      // the task reports it.
      try {
        co_await *task;
      } catch (...) {
      }
      const auto owner = weak.lock();
      if (!owner) co_return;
      const auto found = owner->_configTasks.find(key);
      if (found != owner->_configTasks.end() && found->second == task) owner->_configTasks.erase(found);
    }(weak_from_this(), key, task));
  }
  co_return co_await *task;
}

// Reads the row and, if it is absent, has a default created. When that yields no cached copy, for
// instance because the insert reported false, the row is read once more, and only a row still
// absent raises StateError.
QCoro::Task<InfiniteCanvasConfig> InfiniteCanvasControllerImpl::_ensureConfigCoreAsync(QString studySetId,
                                                                                      QString filePathName) {
  auto self = shared_from_this();
  auto row = co_await _configRepos.getAsync(studySetId, filePathName);
  if (!row) {
    const bool created = co_await _createDefaultConfigAsync(studySetId, filePathName);
    if (created) {
      if (const auto cached = getConfig(filePathName)) co_return *cached;
    }
    row = co_await _configRepos.getAsync(studySetId, filePathName);
    if (!row) throw StateError(QStringLiteral("创建zeri配置失败: ") + filePathName);
  }
  _cache(*row);
  co_return *row;
}

// True means the cache held an entry for the path when this finished. Cache and database are both
// tried before the insert, because either may have gained the row while the caller's read waited.
QCoro::Task<bool> InfiniteCanvasControllerImpl::_createDefaultConfigAsync(QString studySetId, QString filePathName) {
  auto self = shared_from_this();
  if (_configs.contains(filePathName)) co_return true;
  if (const auto row = co_await _configRepos.getAsync(studySetId, filePathName)) {
    _cache(*row);
    co_return true;
  }
  const InfiniteCanvasConfig config{studySetId, filePathName, InfiniteCanvasBackgroundStyle::lightDot};
  const bool inserted = co_await _configRepos.insertAsync(config);
  if (inserted) _cache(config);
  co_return inserted;
}

// Goes through ensureConfigAsync so that there is a row to update. A style already in place counts
// as success without a write; if the write reports false, cache and screen keep the old style.
QCoro::Task<bool> InfiniteCanvasControllerImpl::updateBackgroundStyleAsync(QString filePathName,
                                                                           InfiniteCanvasBackgroundStyle style) {
  auto self = shared_from_this();
  const InfiniteCanvasConfig config = co_await ensureConfigAsync(filePathName);
  if (config.backgroundStyle == style) co_return true;
  const InfiniteCanvasConfig changed = config.copyWith(style);
  const bool written = co_await _configRepos.updateAsync(changed);
  if (written) {
    _cache(changed);
    refreshDocument(filePathName);
  }
  co_return written;
}

void InfiniteCanvasControllerImpl::setCurrentTool(InfiniteCanvasToolType tool) { currentTool.set(tool); }

void InfiniteCanvasControllerImpl::showSearchHighlight(QRectF rect, QString filePathName) {
  searchHighlight.set(InfiniteCanvasSearchHighlight{filePathName, rect});
  refreshDocument(filePathName);
}

// The callbacks are copied out before the first is called, since one that registers or unregisters
// a viewport would change the maps under the loop.
void InfiniteCanvasControllerImpl::refreshDocument(const QString& filePathName) {
  std::vector<std::function<void()>> repaints;
  for (const auto& [id, scopes] : _viewports) {
    const auto found = scopes.find(filePathName);
    if (found != scopes.end() && found->second.onRepaint) repaints.push_back(found->second.onRepaint);
  }
  for (const auto& repaint : repaints) repaint();
}

// The viewport registry.

void InfiniteCanvasControllerImpl::registerViewport(_InfiniteCanvasViewportState state, const QString& filePathName,
                                                    int viewportIndex) {
  const void* owner = state.owner;
  const auto repaint = state.onRepaint;
  _viewports[viewportIndex].insert_or_assign(filePathName, std::move(state));
  if (!_documentController) return;
  // The callback goes to an object this controller shares ownership of, so a strong pointer stored
  // in it would close a cycle and keep both alive.
  std::weak_ptr<InfiniteCanvasControllerImpl> weak = weak_from_this();
  _documentController->registerDocumentViewportCallbacks(
      filePathName, viewportIndex,
      {.refresh = repaint,
       .invalidate = repaint,
       .zoom =
           [weak, filePathName, viewportIndex](bool zoomIn) {
             if (const auto self = weak.lock())
               tk::detach(self->zoomDocumentAsync(filePathName, viewportIndex, zoomIn),
                          QStringLiteral("zooming a canvas"));
           },
       .owner = owner});
}

// Only the latest registered owner can remove an entry. If view B takes over a path and index from
// view A, A's late call finds B's owner there and returns, leaving B registered in both
// controllers.
void InfiniteCanvasControllerImpl::unregisterViewport(const QString& filePathName, int viewportIndex,
                                                      const void* owner) {
  const auto viewport = _viewports.find(viewportIndex);
  if (viewport == _viewports.end()) return;
  const auto found = viewport->second.find(filePathName);
  if (found == viewport->second.end() || found->second.owner != owner) return;
  viewport->second.erase(found);
  if (viewport->second.empty()) _viewports.erase(viewport);
  if (_documentController) _documentController->unregisterDocumentViewportCallbacks(filePathName, viewportIndex, owner);
}

// The pointer reaches into _viewports and holds only while the entry stays, so use it before a
// suspension and look it up again afterwards. An entry without a transformation controller counts
// as absent here, though refreshDocument still repaints it.
const _InfiniteCanvasViewportState* InfiniteCanvasControllerImpl::_registered(const QString& filePathName,
                                                                             int viewportIndex) const {
  const auto viewport = _viewports.find(viewportIndex);
  if (viewport == _viewports.end()) return nullptr;
  const auto found = viewport->second.find(filePathName);
  return found == viewport->second.end() || !found->second.transformationController ? nullptr : &found->second;
}

const _InfiniteCanvasViewportState* InfiniteCanvasControllerImpl::_usable(const QString& filePathName,
                                                                         int viewportIndex) const {
  const auto* state = _registered(filePathName, viewportIndex);
  if (!state || !state->viewportSize) return nullptr;
  const QSizeF size = state->viewportSize();
  return size.width() > 0 && size.height() > 0 ? state : nullptr;
}

std::optional<QTransform> InfiniteCanvasControllerImpl::getViewportMatrix(const QString& filePathName,
                                                                        int viewportIndex) const {
  const auto* state = _registered(filePathName, viewportIndex);
  return state ? std::optional(state->transformationController->value()) : std::nullopt;
}

// Maps the viewport's middle back through the inverse matrix. With a size of 800 by 600 and a
// plain scale of 2, the middle (400, 300) is scene point (200, 150), which sceneToCanvas then
// converts. A matrix without an inverse gives no answer.
std::optional<QPointF> InfiniteCanvasControllerImpl::getViewportCenterInCanvas(const QString& filePathName,
                                                                              int viewportIndex) const {
  const auto* state = _usable(filePathName, viewportIndex);
  if (!state) return std::nullopt;
  const QSizeF size = state->viewportSize();
  bool invertible = false;
  const QTransform inverse = state->transformationController->value().inverted(&invertible);
  if (!invertible) return std::nullopt;
  return sceneToCanvas(inverse.map(QPointF(size.width() / 2, size.height() / 2)));
}

// Shows the matrix without saving it, unlike _showAndSaveAsync.
QCoro::Task<void> InfiniteCanvasControllerImpl::restoreViewportMatrixAsync(QString filePathName, QTransform matrix,
                                                                          int viewportIndex) {
  const auto* state = _registered(filePathName, viewportIndex);
  if (!state) co_return;
  state->transformationController->set(matrix);
  if (state->onRepaint) state->onRepaint();
}

QCoro::Task<void> InfiniteCanvasControllerImpl::saveViewportMatrixAsync(QString filePathName, int viewportIndex) {
  auto self = shared_from_this();
  const auto matrix = getViewportMatrix(filePathName, viewportIndex);
  if (!matrix || !_documentController) co_return;
  co_await _documentController->saveMatrixSnapshotAsync(filePathName, *matrix);
}

// Finds the viewport again by its key instead of taking the caller's pointer. The save reads the
// matrix back from the transformation controller, so what is stored is what is shown.
QCoro::Task<void> InfiniteCanvasControllerImpl::_showAndSaveAsync(QString filePathName, int viewportIndex,
                                                                 QTransform matrix) {
  auto self = shared_from_this();
  const auto* state = _registered(filePathName, viewportIndex);
  if (!state) co_return;
  state->transformationController->set(matrix);
  if (state->onRepaint) state->onRepaint();
  co_await saveViewportMatrixAsync(filePathName, viewportIndex);
}

// Finds the scene point now in the middle and rebuilds the matrix around it. From the identity at
// 800 by 600, scale 2 keeps (400, 300) in place and sends the scene origin to (-400, -300),
// provided the limits allow 2. A matrix without an inverse comes back unchanged.
QTransform InfiniteCanvasControllerImpl::_scaledAboutCentre(const QTransform& matrix, QSizeF size, double scale) {
  bool invertible = false;
  const QTransform inverse = matrix.inverted(&invertible);
  if (!invertible) return matrix;
  const QPointF sceneCentre = inverse.map(QPointF(size.width() / 2, size.height() / 2));
  return centredOn(sceneCentre, size, clampZoom(scale));
}

QCoro::Task<void> InfiniteCanvasControllerImpl::zoomDocumentAsync(QString filePathName, int viewportIndex,
                                                                 bool zoomIn) {
  const auto* state = _usable(filePathName, viewportIndex);
  if (!state) co_return;
  const QTransform& matrix = state->transformationController->value();
  // Stepping out divides by the same factor, so a step in and a step out cancel unless a limit
  // cuts in.
  const double scale = zoomOf(matrix) * (zoomIn ? zoomStep : 1 / zoomStep);
  co_await _showAndSaveAsync(filePathName, viewportIndex,
                             _scaledAboutCentre(matrix, state->viewportSize(), scale));
}

QCoro::Task<void> InfiniteCanvasControllerImpl::setZoomDocumentAsync(QString filePathName, int viewportIndex,
                                                                    double scale) {
  const auto* state = _usable(filePathName, viewportIndex);
  if (!state) co_return;
  co_await _showAndSaveAsync(filePathName, viewportIndex,
                             _scaledAboutCentre(state->transformationController->value(), state->viewportSize(), scale));
}

QCoro::Task<void> InfiniteCanvasControllerImpl::centerOnCanvasRectAsync(QString filePathName, QRectF rect,
                                                                       int viewportIndex, bool preserveZoom) {
  const auto* state = _usable(filePathName, viewportIndex);
  if (!state) co_return;
  const QSizeF size = state->viewportSize();
  const bool empty = rect.left() >= rect.right() || rect.top() >= rect.bottom();
  const QRectF inflated =
      (empty ? kDefaultCentreRect : rect).adjusted(-kCentreMargin, -kCentreMargin, kCentreMargin, kCentreMargin);
  // The smaller ratio lets the whole rectangle fit. A 400 by 400 one becomes 720 by 720 with its
  // margins; in a 1440 by 720 viewport the ratios are 2 and 1, so the scale is 1 before clamping.
  const double scale = preserveZoom ? zoomOf(state->transformationController->value())
                                    : std::min(size.width() / inflated.width(), size.height() / inflated.height());
  co_await _showAndSaveAsync(filePathName, viewportIndex, centredOn(canvasToScene(inflated.center()), size, clampZoom(scale)));
}

QCoro::Task<void> InfiniteCanvasControllerImpl::pullDocumentAsync(QString filePathName, bool up, int viewportIndex) {
  const auto* state = _usable(filePathName, viewportIndex);
  if (!state) co_return;
  const QTransform& m = state->transformationController->value();
  // At a height of 1000 the shift is 800, which leaves a fifth of the old view visible. Pulling up
  // gives -800 and moves the content towards the top edge. It is added to m32, the vertical
  // translation, so the zoom does not change the distance.
  const double shift = kPullShare * state->viewportSize().height() * (up ? -1 : 1);
  co_await _showAndSaveAsync(filePathName, viewportIndex,
                             QTransform(m.m11(), m.m12(), m.m13(), m.m21(), m.m22(), m.m23(), m.m31(),
                                        m.m32() + shift, m.m33()));
}
