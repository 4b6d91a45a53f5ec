/*
 * Stores and restores the view of each mind map, and tracks the viewport size. The position column
 * holds a JSON object that maps a map id to the entries of its matrix. Saving reads that object,
 * replaces one member and writes the column back; restoring decodes the member, checks it and only
 * then sets transformationController. The flags viewPositioned and viewStateRestored keep a later
 * restore from replacing a view that is already placed.
 */
#include "controllers/document_view_matrix.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/mind_map_controller_impl.h"

#include <QDebug>

#include <cmath>

namespace {

const char* const positionColumn = "mindMapPosition";

bool isPositiveSize(QSizeF size) {
  return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

}  // namespace

// Accepts a matrix only if its entries are finite, it can be inverted and its zoom lies within the
// limits. The finite check comes first, so the zoom is never taken from NaN or infinity.
bool MindMapControllerImpl::isUsableViewMatrix(const QTransform& m) {
  for (const double entry : DocumentViewMatrix::entriesOf(m)) {
    if (!std::isfinite(entry)) return false;
  }
  const double zoom = InfiniteCanvasController::zoomOf(m);
  // Slack for a zoom stored at a limit that came back through text.
  return m.isInvertible() && zoom >= minScale * (1 - 1e-9) && zoom <= maxScale * (1 + 1e-9);
}

// Blank text, malformed JSON and values other than an object all give an empty object, so a save
// can start a new collection from them.
tk::Json MindMapControllerImpl::_decodeSavedMindMapMatrixMap(const QString& stored) {
  if (stored.trimmed().isEmpty()) return tk::Json::object();
  try {
    tk::Json parsed = tk::json::parse(stored);
    return parsed.is_object() ? parsed : tk::Json::object();
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("解析脑图视口集合失败: ") + QString::fromUtf8(error.what());
    return tk::Json::object();
  }
}

// A bare array is taken as the view whatever the map id; in an object only the array under this id
// counts.
std::optional<tk::Json> MindMapControllerImpl::_decodeSavedMindMapMatrixList(const tk::Json& stored,
                                                                             const QString& mindMapId) {
  if (stored.is_array()) return stored;
  if (!stored.is_object()) return std::nullopt;
  const auto member = stored.find(mindMapId.toStdString());
  if (member == stored.end() || !member->is_array()) return std::nullopt;
  return *member;
}

QCoro::Task<bool> MindMapControllerImpl::restoreSavedViewStateAsync() {
  if (viewPositioned || viewStateRestored) co_return true;
  const auto self = shared_from_this();
  co_await initAsync();
  const auto row = co_await visualInfoRepos.getAsync(studySet.id);
  const QString stored = row ? row->mindMapPosition.trimmed() : QString();
  if (stored.isEmpty() || !currentMindmap || _closed) co_return false;
  try {
    const auto list = _decodeSavedMindMapMatrixList(tk::json::parse(stored), currentMindmap->id);
    if (!list) co_return false;
    // Too few entries throw, so that this joins parse errors in the single handler below. Surplus
    // entries are ignored.
    if (list->size() < std::size_t(DocumentViewMatrix::entryCount))
      throw tk::JsonError("expected 16 numbers, got " + std::to_string(list->size()));
    DocumentViewMatrix::Entries entries{};
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = tk::json::toReal((*list)[i]);
    const QTransform matrix = DocumentViewMatrix::fromEntries(entries);
    if (!isUsableViewMatrix(matrix)) throw tk::JsonError("the stored view is not usable");
    // Reached only after all checks, so bad stored data leaves the present view and both flags
    // unchanged.
    transformationController.set(matrix);
    viewStateRestored = true;
    viewPositioned = true;
    co_return true;
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("恢复脑图视口失败: ") + QString::fromUtf8(error.what());
    co_return false;
  }
}

QCoro::Task<bool> MindMapControllerImpl::saveViewMatrixSnapshotAsync(QTransform matrix,
                                                                     std::optional<QString> savedMapId) {
  const auto self = shared_from_this();
  co_await initAsync();
  if (!currentMindmap || _closed) co_return false;
  const QString mindMapId = savedMapId.value_or(currentMindmap->id);
  // Set before the next wait, so a restore called meanwhile returns at once instead of replacing
  // this view.
  if (isCurrentMindMap(mindMapId)) viewPositioned = true;
  const auto row = co_await visualInfoRepos.getAsync(studySet.id);
  // A map deleted meanwhile keeps no view.
  if (!row || !_findMindMap(mindMapId)) co_return false;
  // Starts from the stored object so that the views of the other maps survive.
  tk::Json views = _decodeSavedMindMapMatrixMap(row->mindMapPosition);
  tk::Json entries = tk::Json::array();
  for (const double entry : DocumentViewMatrix::entriesOf(matrix)) entries.push_back(entry);
  views[mindMapId.toStdString()] = std::move(entries);
  const QString text = tk::json::dump(views);
  if (text == row->mindMapPosition) co_return true;
  // Only this column: the workspace writes the column widths of the same
  // row.
  co_return co_await visualInfoRepos.updateColumnsOfAsync(studySet.id, tk::Json{{positionColumn, text.toStdString()}});
}

QCoro::Task<bool> MindMapControllerImpl::saveCurrentViewStateAsync() {
  co_return co_await saveViewMatrixSnapshotAsync(transformationController.value());
}

// Returns the canvas area visible before the resize. An empty result does not mean the size was
// refused: a first valid size is stored even when there is no usable previous area.
std::optional<QRectF> MindMapControllerImpl::updateViewportSizeAndCapturePreviousWindow(QSizeF size) {
  if (!isPositiveSize(size) || (viewportSize && *viewportSize == size)) return std::nullopt;
  // Read before viewportSize is overwritten; afterwards the old area could no longer be had.
  const auto previous = viewPortCanvasRect();
  viewportSize = size;
  if (!previous || !std::isfinite(previous->width()) || !std::isfinite(previous->height()) ||
      previous->width() <= 0 || previous->height() <= 0)
    return std::nullopt;
  return previous;
}

void MindMapControllerImpl::fitCanvasRectInViewport(const QRectF& rect) {
  if (rect.width() > 0 && rect.height() > 0) focusViewPortOnRect(rect, 0);
}
