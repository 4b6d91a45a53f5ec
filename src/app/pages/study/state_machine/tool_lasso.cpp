/*
 * Keeps one selection per viewport and decides when it is hidden, stored and let go. Entering the
 * tool builds the per-viewport data from the displayed documents and follows their changes;
 * leaving it stores what changed and shows the stored items again. A selection holds copies of the
 * found items together with a list of the originals, and those lists are merged over the viewports
 * before the controllers are told what to hide. Paths that end a changed selection start a
 * detached save first, so they return before the store has finished.
 */
#include "pages/study/state_machine/tool_lasso.h"

#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/lasso_controller.h"
#include "controllers/pdf_layout_controller.h"
#include "controllers/tape_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/study/floating_tool_bar.h"
#include "pages/study/state_machine/pdf_paste_helper.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"

#include <QDir>

namespace {

// Gives null for a type that was never registered, so an optional controller can be tested with a
// plain if.
template <typename T>
std::shared_ptr<T> registered() {
  auto& container = tk::Container::instance();
  return container.isRegistered<T>() ? container.find<T>() : nullptr;
}

}  // namespace

// The draw, draw object and lasso controllers are looked up directly and used without null checks.
// Those fetched through registered() may be null and need a check before each use.
ToolLasso::ToolLasso()
    : _documentController(registered<DocumentController>()),
      _layerController(registered<DocumentLayerController>()),
      _drawController(tk::Container::instance().find<DrawController>()),
      _drawObjectController(tk::Container::instance().find<DrawObjectController>()),
      _lassoController(tk::Container::instance().find<LassoController>()),
      _tapeController(registered<TapeController>()),
      _glyphController(registered<BeautifiedHandwritingController>()),
      _commandManager(registered<CommandManager>()),
      _layoutController(registered<PdfLayoutController>()),
      _pasteHelper(std::make_shared<PdfPasteHelper>()),
      _pointerDownTime(DrawingPointerEvent::now()) {}

ToolLasso::~ToolLasso() {
  _hideToolbar();
  _hideStylePanel();
  _hideTextEditingView();
  // A saver never outlives the tool whose selection it stores.
  if (_commandManager)
    for (const auto& [viewport, data] : _toolDataMap) _commandManager->unregisterSelectionSaver(data.get());
}

// The viewport data is built once by hand because the subscription only reports later revisions.
// The callbacks capture a bare this, and the subscriptions are held in _workers until leave()
// clears them.
void ToolLasso::entry() {
  if (_documentController) {
    _inialToolData(_documentController->displayedDocuments());
    _workers.push_back(_documentController->stateRevision.subscribe([this](qint64) {
      _inialToolData(_documentController->displayedDocuments());
    }));
  }
  if (_commandManager)
    _workers.push_back(_commandManager->undoRedoRevision.subscribe([this](qint64) { _handleUndoRedoRevision(); }));
  // A lasso that is entered again shows its kept selections again.
  _updateHiddenSets();
}

// Ends the tool but keeps the viewport data. Only the controllers' hidden lists are emptied; each
// data->hidden stays filled, which lets entry() hide the same items again.
void ToolLasso::leave() {
  // Typed text is kept, never dropped with the tool.
  _commitTextEditing();
  _hideToolbar();
  _hideStylePanel();
  _drawController->replaceUnVisable({});
  _drawObjectController->replaceUnVisible({});
  if (_tapeController) _tapeController->replaceUnVisible({});
  if (_glyphController) _glyphController->replaceHiddenGlyphs({});
  for (auto& [viewport, data] : _toolDataMap) {
    data->finishing = false;
    // A restyle in progress is kept, as a confirm keeps it.
    if (!data->style.confirming && _hasStyleChanged(*data)) data->selectionDirty = true;
    // Reset only after _hasStyleChanged has looked at the running edit, and before the save starts
    // with the dirty flag already set.
    data->style = {};
    tk::detach(_saveDirtySelection(data.get()), QStringLiteral("storing a lasso selection"));
    if (_commandManager) _commandManager->unregisterSelectionSaver(data.get());
    data->clearStrokePreviews();
  }
  _workers.clear();
}

// The position in the list is the viewport number. An empty slot is skipped and keeps its data;
// only viewports past the end of the list are dropped. With data for viewports 0 and 1 and a list
// of length 1, viewport 1 goes and viewport 0 stays.
void ToolLasso::_inialToolData(const std::vector<std::optional<StudyDocument>>& documents) {
  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (!documents[i]) continue;
    const int viewport = int(i);
    auto controller = _documentController->getOrCreatePdfViewerController(documents[i]->filePathName, viewport);
    // Existing data is left alone, so a document revision does not disturb a selection in
    // progress.
    if (!_toolDataMap.contains(viewport)) {
      auto& data = _toolDataMap[viewport] = std::make_unique<LassoToolData>();
      if (_commandManager) {
        // The raw pointer serves as the saver's key and as its target. It stays valid while the
        // map changes, since the map owns the data through a unique_ptr, but the saver has to be
        // unregistered before the data is destroyed.
        LassoToolData* key = data.get();
        _commandManager->registerSelectionSaver(key, [this, key] { return _saveDirtySelection(key); });
      }
    }
    if (controller) _repaint(*controller);
  }
  // Numbers are collected first because erasing inside the loop over the map would invalidate its
  // iterator.
  std::vector<int> dropped;
  for (const auto& [viewport, data] : _toolDataMap)
    if (viewport >= int(documents.size())) dropped.push_back(viewport);
  for (int viewport : dropped) {
    // The data outlives its own save: the save holds it until it ends.
    std::shared_ptr<LassoToolData> data(std::move(_toolDataMap[viewport]));
    // The entry holds null after the move and must go before _updateHiddenSets, which dereferences
    // every entry.
    _toolDataMap.erase(viewport);
    if (_commandManager) _commandManager->unregisterSelectionSaver(data.get());
    data->clearStrokePreviews();
    // The tool and the data are passed as arguments, not captured: arguments live in the
    // coroutine's frame, while the lambda object is gone once this statement ends.
    tk::detach([](std::shared_ptr<ToolLasso> self, std::shared_ptr<LassoToolData> data) -> QCoro::Task<void> {
      co_await self->_saveDirtySelection(data.get());
    }(shared_from_this(), data), QStringLiteral("storing a lasso selection"));
  }
  // Merging again without the dropped viewports lets their stored items show up.
  _updateHiddenSets();
}

LassoToolData* ToolLasso::_data(int viewportIndex) {
  const auto found = _toolDataMap.find(viewportIndex);
  return found == _toolDataMap.end() ? nullptr : found->second.get();
}

const LassoToolData* ToolLasso::_data(int viewportIndex) const {
  const auto found = _toolDataMap.find(viewportIndex);
  return found == _toolDataMap.end() ? nullptr : found->second.get();
}

const LassoToolData* ToolLasso::toolData(int viewportIndex) const { return _data(viewportIndex); }

void ToolLasso::_repaint(PdfViewerController& controller) const { controller.pdfDrawRefresh(); }

QString ToolLasso::_studySetFolder() const {
  return _layoutController ? _layoutController->directory().value_or(QString()) : QString();
}

// Each controller takes a whole replacement list, so the viewports are merged first. Two strokes
// hidden in viewport 0 and one in viewport 1 give a single list of three; passing them one
// viewport at a time would leave only the last.
void ToolLasso::_updateHiddenSets() {
  LassoStoredItems hidden;
  for (const auto& [viewport, data] : _toolDataMap) {
    hidden.strokes.insert(hidden.strokes.end(), data->hidden.strokes.begin(), data->hidden.strokes.end());
    hidden.objects.insert(hidden.objects.end(), data->hidden.objects.begin(), data->hidden.objects.end());
    hidden.tapes.insert(hidden.tapes.end(), data->hidden.tapes.begin(), data->hidden.tapes.end());
    hidden.glyphs.insert(hidden.glyphs.end(), data->hidden.glyphs.begin(), data->hidden.glyphs.end());
  }
  if (_glyphController) _glyphController->replaceHiddenGlyphs(std::move(hidden.glyphs));
  _drawController->replaceUnVisable(std::move(hidden.strokes));
  _drawObjectController->replaceUnVisible(std::move(hidden.objects));
  if (!_tapeController) return;
  QStringList tapeIds;
  for (const Tape& tape : hidden.tapes) tapeIds << tape.id;
  _tapeController->replaceUnVisible(tapeIds);
}

// Swaps in copies of the found items and remembers the originals as hidden. Nothing is stored
// here, so changes to the old selection must be saved beforehand. An empty argument deselects
// everything.
void ToolLasso::_replaceSelection(LassoToolData& data, const FoundItems& found) {
  data.clearStrokePreviews();
  data.selection.clear();
  for (const auto& stroke : found.strokes) data.selection.drawPaths.push_back(LassoDrawObject::copyOf(*stroke));
  for (const auto& object : found.objects) data.selection.textOrPictures.push_back(LassoDrawObject::copyOf(*object));
  data.selection.tapes = found.tapes;
  for (const auto& glyph : found.glyphs) data.selection.glyphs.push_back(glyph.copyWith({.isVisible = true}));
  data.hidden = found;
  _updateHiddenSets();
}

// Resets at once when nothing is unsaved or being saved. Otherwise the reset waits for the save,
// and a failed save leaves the selection as it is.
void ToolLasso::_clearSelection(LassoToolData& data) {
  if (!data.selectionDirty && !data.pendingSave) {
    _resetSelection(data);
    return;
  }
  LassoToolData* key = &data;
  tk::detach([](std::shared_ptr<ToolLasso> self, LassoToolData* key) -> QCoro::Task<void> {
    const bool saved = co_await self->_saveDirtySelection(key);
    if (!saved) co_return;
    // The viewport may have been dropped during the save, so the pointer is only compared with the
    // live entries before anything is reset.
    for (const auto& [viewport, data] : self->_toolDataMap)
      if (data.get() == key) self->_resetSelection(*data);
  }(shared_from_this(), key), QStringLiteral("clearing a lasso selection"));
}

// Discards the selection together with its dirty flag, so callers store changes first. The style
// panel closes only if it belongs to this data; a panel viewport of -1 finds no data and matches
// nothing.
void ToolLasso::_resetSelection(LassoToolData& data) {
  if (_data(_stylePanelViewport) == &data) _hideStylePanel();
  data.style = {};
  data.finishing = false;
  _replaceSelection(data, {});
  data.lassoPath.reset();
  data.state = LassoState::none;
  data.activeHandle.reset();
  data.frame = {};
  data.startFrame = {};
  data.selectionPageNumber = 0;
  data.dragStartPoint.reset();
  _resetPointerTracking(data);
  data.selectionDirty = false;
}

void ToolLasso::clearSelectionState(PdfViewerController& controller, int viewportIndex) {
  LassoToolData* data = _data(viewportIndex);
  if (!data) return;
  _commitTextEditing();
  _hideToolbar();
  if (data->style.isRunning() && !data->style.confirming) {
    // Switching keeps a pending restyle: it is confirmed before the selection ends.
    tk::detach([](std::shared_ptr<ToolLasso> self, PdfViewerController* controller, int viewportIndex) -> QCoro::Task<void> {
      co_await self->confirmStyleEditingAsync(*controller, viewportIndex);
      if (LassoToolData* data = self->_data(viewportIndex))
        co_await self->_finishSelectionWithPreviewAsync(data, controller);
    }(shared_from_this(), &controller, viewportIndex), QStringLiteral("finishing a lasso selection"));
  } else {
    tk::detach(_finishSelectionWithPreviewAsync(data, &controller), QStringLiteral("finishing a lasso selection"));
  }
  _repaint(controller);
}

// With unsaved changes, the old selection is stored first and the method then calls itself again
// to do the actual selecting. If that save fails, the old selection stays and the object is not
// selected.
void ToolLasso::injectSingleSelection(const StudySet& studySet, int viewportIndex, PdfViewerController& controller,
                                      std::shared_ptr<TextOrPictureEx> object) {
  LassoToolData* data = _data(viewportIndex);
  if (!data || !object) return;
  if (data->selectionDirty || data->pendingSave) {
    tk::detach([](std::shared_ptr<ToolLasso> self, StudySet studySet, int viewportIndex, PdfViewerController* controller,
                  std::shared_ptr<TextOrPictureEx> object) -> QCoro::Task<void> {
      LassoToolData* data = self->_data(viewportIndex);
      if (!data || !co_await self->_saveDirtySelection(data)) co_return;
      if (controller->isReady()) self->injectSingleSelection(studySet, viewportIndex, *controller, object);
    }(shared_from_this(), studySet, viewportIndex, &controller, object), QStringLiteral("selecting an inserted object"));
    return;
  }
  data->finishing = false;
  _replaceSelection(*data, {.objects = {object}});
  data->lassoPath.reset();
  data->state = LassoState::none;
  data->activeHandle.reset();
  data->dragStartPoint.reset();
  // Runs after the copies are in place, since the frame is fitted to the new selection, and before
  // the start snapshot is taken.
  _updateFrameForSelection(controller, *data);
  data->takeStartSnapshot();
}

bool ToolLasso::hasSelectedTapeForViewport(int viewportIndex) const {
  const LassoToolData* data = _data(viewportIndex);
  return data && !data->selection.tapes.empty();
}

// A picture selected twice is listed twice.
std::vector<QString> ToolLasso::selectedImagePaths(int viewportIndex) const {
  std::vector<QString> paths;
  const LassoToolData* data = _data(viewportIndex);
  if (!data) return paths;
  const QString folder = _studySetFolder();
  for (const auto& object : data->selection.textOrPictures) {
    if (object->textOrPictureInfo.type != EDrawType::picture) continue;
    // A stored path that leaves the study set's folder is no picture of it.
    if (const auto path = object->textOrPictureInfo.resolvePicturePath(folder)) paths.push_back(*path);
  }
  return paths;
}

// Pictures sharing a path get one entry with the largest width and the largest height, taken
// separately. Records of 100 by 50 and 80 by 120 at scale 2 give 200 by 240.
std::map<QString, QSizeF> ToolLasso::selectedImageSizes(int viewportIndex, double scale) const {
  std::map<QString, QSizeF> sizes;
  const LassoToolData* data = _data(viewportIndex);
  if (!data) return sizes;
  const QString folder = _studySetFolder();
  for (const auto& object : data->selection.textOrPictures) {
    const TextOrPictureInfo& record = object->textOrPictureInfo;
    if (record.type != EDrawType::picture) continue;
    const auto path = record.resolvePicturePath(folder);
    if (!path) continue;
    // A new entry starts as Qt's invalid size of -1 by -1, so the first record's scaled size wins
    // both comparisons.
    QSizeF& size = sizes[*path];
    size = QSizeF(std::max(size.width(), record.width * scale), std::max(size.height(), record.height * scale));
  }
  return sizes;
}
