// The editor's canvas contents: one canvas view each in its sized box, the
// selected canvas that takes the pen, the body held still under a writing
// pen, growth while writing or when content comes near the bottom, and the
// height fit when a canvas is left.
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/tape_controller.h"
#include "pages/command/card_canvas_delete_support.h"
#include "pages/command/command_manager.h"
#include "pages/study/card_edit/card_canvas_placeholder.h"
#include "pages/study/card_edit/card_edit_dialog.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/tool_panel_host.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "toolkit/di/container.h"
#include "utils/card_canvas_file_name.h"
#include "utils/card_canvas_render_bounds.h"

#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTimer>

#include <cmath>

namespace {

// Keeps only the objects that are present and visible, so a hidden object has no say in the height
// a canvas is grown or fitted to.
std::vector<TextOrPictureInfo> visibleObjectRecords(const TextOrPictureExList& objects) {
  std::vector<TextOrPictureInfo> records;
  for (const auto& object : objects)
    if (object && object->isVisable) records.push_back(object->textOrPictureInfo);
  return records;
}

// Tells the pen by its tablet events alone. A press that arrives as a mouse event is not a stylus
// here, whatever device caused it, and then depends on the finger drawing mode.
bool isStylusEvent(QEvent* event) {
  if (event->type() != QEvent::TabletPress && event->type() != QEvent::TabletMove &&
      event->type() != QEvent::TabletRelease)
    return false;
  return true;
}

// Takes the id of the event's first point. An event that carries no point yields -1, so two such
// events compare as the same pointer.
int pointerIdOf(QEvent* event) {
  if (auto* pointer = dynamic_cast<QPointerEvent*>(event); pointer && pointer->pointCount() > 0)
    return pointer->point(0).id();
  return -1;
}

// The position is relative to the widget that received the event and in logical pixels, so the
// caller divides it by canvasScale before comparing it with canvas sizes.
std::optional<double> verticalPositionOf(QEvent* event) {
  if (auto* pointer = dynamic_cast<QSinglePointEvent*>(event)) return pointer->position().y();
  return std::nullopt;
}

}  // namespace

// Both sides must differ by less than the tolerance: heights of 200 and 200.4 are the same size,
// 200 and 200.5 are not. A size that is not a number matches nothing, not even itself.
bool CardEditDialog::_isSameCanvasSize(QSizeF a, QSizeF b) {
  const double dw = std::abs(a.width() - b.width());
  const double dh = std::abs(a.height() - b.height());
  if (std::isnan(dw) || std::isnan(dh)) return false;
  return dw < sizeTolerance && dh < sizeTolerance;
}

std::optional<QSizeF> CardEditDialog::canvasDraftSize(const QString& id) const {
  const auto found = _canvasDraftSizes.find(id);
  if (found == _canvasDraftSizes.end()) return std::nullopt;
  return found->second;
}

// A draft size wins over the stored one, so growth is visible before any command has written it.
// Erasing the draft is therefore enough to fall back to the stored size.
QSizeF CardEditDialog::_shownCanvasSize(const DocCardContentEx& content) const {
  return canvasDraftSize(content.content.id).value_or(resolveCardCanvasContentSize(content.content));
}

// The map holds guarded pointers, so an entry whose view has been destroyed also gives null.
// Callers have to check the result even for an id they know was built.
InfiniteCanvasView* CardEditDialog::canvasView(const QString& id) const {
  const auto found = _canvasViews.find(id);
  return found == _canvasViews.end() ? nullptr : found->second.data();
}

// The first content with the id decides: if its type is not the expected one the result is null
// and the search stops. Callers use this after a wait to learn whether the content is still on the
// card.
std::shared_ptr<DocCardContentEx> CardEditDialog::_findContentEx(const QString& id,
                                                                 std::optional<EPickType> expectedType) const {
  for (const auto& content : _card->contents) {
    if (content->content.id != id) continue;
    if (expectedType && content->content.type != *expectedType) return nullptr;
    return content;
  }
  return nullptr;
}

std::optional<QString> CardEditDialog::_firstCanvasContentId() const {
  for (const auto& content : _card->contents)
    if (content->content.type == EPickType::canvas) return content->content.id;
  return std::nullopt;
}

bool CardEditDialog::_isCardContent(const QString& id) const { return _findContentEx(id) != nullptr; }

CardCanvasPlaceholder::Options CardEditDialog::_canvasBoxOptions(const std::shared_ptr<DocCardContentEx>& content) {
  const QString id = content->content.id;
  const bool selected = _selectedCanvasContentId == id;
  CardCanvasPlaceholder::Options options{.content = content->content,
                                         .size = canvasDraftSize(id),
                                         .isSelected = selected,
                                         .onTap = [this, id] { _selectCanvasContent(id); },
                                         .fillAvailableWidth = true,
                                         .scale = canvasScale,
                                         .backgroundColor = backgroundColor(_dark())};
  // Only the selected canvas takes its laid-out width into its shown size.
  if (selected) {
    // The box reports pixels while drafts are kept in millimetres, so the size is divided by the
    // scale of about 2.83: a box 567 pixels wide counts as roughly 200.
    options.onResolvedSize = [this, id](QSizeF pixels) { _updateCanvasDraftSizeFromLayout(id, pixels / canvasScale); };
  }
  return options;
}

void CardEditDialog::_refreshCanvasItem(const std::shared_ptr<DocCardContentEx>& content, QWidget* item) {
  const QString id = content->content.id;
  const QString name = QStringLiteral("card_canvas_") + id;
  // The item may be the canvas box itself or, in manage mode, a row that wraps it, so the box is
  // looked up by name in both places.
  auto* box = dynamic_cast<CardCanvasPlaceholder*>(item->objectName() == name ? item : item->findChild<QWidget*>(name));
  if (box) box->setOptions(_canvasBoxOptions(content));
  if (InfiniteCanvasView* view = canvasView(id)) {
    InfiniteCanvasView::Params params = view->params();
    // A canvas takes input only while it is selected and the tool settings have been loaded. The
    // parameters are handed back only when this flag has changed, which spares the view a needless
    // update on each refresh.
    const bool interactive = _selectedCanvasContentId == id && _cardCanvasToolSettingsLoaded;
    if (params.isInteractive != interactive) {
      params.isInteractive = interactive;
      view->setParams(std::move(params));
    }
  }
}

// Makes the sized box and puts one locked view at the fixed canvas scale inside it. The dialog
// installs itself as the view's event filter, so it sees pen events before the view does, and the
// view is registered by content id for later refreshes.
QWidget* CardEditDialog::_buildCanvasItem(const std::shared_ptr<DocCardContentEx>& content) {
  const QString id = content->content.id;
  const bool selected = _selectedCanvasContentId == id;
  CardCanvasPlaceholder::Options options = _canvasBoxOptions(content);
  auto* box = new CardCanvasPlaceholder(std::move(options), _bodyContent);
  box->setObjectName(QStringLiteral("card_canvas_") + id);
  auto* view = new InfiniteCanvasView({.filePathName = CardCanvasFileName::fromContentId(id),
                                       .viewportId = int(qHash(id)),
                                       .studySetId = content->content.studysetId,
                                       .persistViewportMatrix = false,
                                       .enableCanvasExtract = false,
                                       .lockViewport = true,
                                       .backgroundColor = backgroundColor(_dark()),
                                       .isInteractive = selected && _cardCanvasToolSettingsLoaded,
                                       .lockedViewportScale = canvasScale,
                                       .outerScale = 1,
                                       .toolSettings = _cardCanvasToolState});
  view->setObjectName(QStringLiteral("card_canvas_view_") + id);
  view->setProperty("cardCanvasId", id);
  view->installEventFilter(this);
  box->setChild(view);
  _canvasViews[id] = view;
  return box;
}

// Selection.

void CardEditDialog::_selectCanvasContent(const QString& id) {
  // Text selection, keyboard focus and the tool panel are dropped even when this canvas is already
  // selected, so a tap on it still ends typing elsewhere. Only the steps after the id check are
  // limited to a real change.
  _clearTextSelection();
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
  _toolPanelHost->hide();
  if (_selectedCanvasContentId == id) return;
  // Moving to another canvas counts as leaving the old one, so its height fit is queued before the
  // selection is overwritten and its id lost.
  if (_selectedCanvasContentId) _queueCanvasAutoFitCommit(*_selectedCanvasContentId);
  _selectedCanvasContentId = id;
  _rebuild();
}

void CardEditDialog::_clearCanvasSelection() {
  _toolPanelHost->hide();
  if (!_selectedCanvasContentId) return;
  // The exchange empties the selection and hands the old id to the fit in one step, so the rebuild
  // that follows shows no canvas as selected.
  _queueCanvasAutoFitCommit(*std::exchange(_selectedCanvasContentId, std::nullopt));
  _rebuild();
}

// The pen and the scroll hold.

bool CardEditDialog::_handleCanvasPointerDown(const QString& id, QEvent* event) {
  // Starts a stroke's hold on the body and returns true only if this press took it. A pen may
  // always do so, another pointer only in finger mode, and a second pointer is turned away while
  // the first is down.
  const int pointer = pointerIdOf(event);
  if (_isCanvasPointerActive && _activeCanvasPointer == pointer) return false;
  const bool finger = _drawController && _drawController->drawMode.value() == DrawMode::finger;
  if (!isStylusEvent(event) && !finger) return false;
  if (_activeCanvasPointer) return false;
  _selectCanvasContent(id);
  _activeCanvasPointer = pointer;
  // The offset is read after the selection, whose rebuild may move the body, and before the
  // rebuild that marks the pointer active. Reading it later could hold the body at a place it had
  // already jumped to.
  if (!_isCanvasPointerActive) _canvasPointerScrollOffset = _body->verticalScrollBar()->value();
  _setCanvasPointerActive(true);
  _restoreCanvasScrollPosition();
  return true;
}

void CardEditDialog::_handleCanvasPointerMove(const QString& id, QEvent* event) {
  // Moves of a pointer other than the one that started the hold are ignored, so a second touch can
  // neither grow the canvas nor disturb the scroll position.
  if (!_isCanvasPointerActive || _activeCanvasPointer != pointerIdOf(event)) return;
  // Growth comes first because it changes the height of the body; the scroll position is put back
  // afterwards.
  if (const auto y = verticalPositionOf(event)) _expandCanvasDraftHeightForPointer(id, *y / canvasScale);
  _restoreCanvasScrollPosition();
}

void CardEditDialog::_handleCanvasPointerEnd(QEvent* event) {
  if (!_activeCanvasPointer || _activeCanvasPointer != pointerIdOf(event)) return;
  // The last restore must run while the offset is still set. The queued repeat it posts finds the
  // offset gone and does nothing, so the user can scroll freely once the pen is up.
  _restoreCanvasScrollPosition();
  _canvasPointerScrollOffset.reset();
  _activeCanvasPointer.reset();
  _setCanvasPointerActive(false);
}

void CardEditDialog::_setCanvasPointerActive(bool value) {
  if (_isCanvasPointerActive == value || !_isShown()) return;
  _isCanvasPointerActive = value;
  _rebuild();
}

void CardEditDialog::_restoreCanvasScrollPosition() {
  // The saved offset is clamped for this call but not altered. With 400 saved and a range that for
  // the moment ends at 350, the bar goes to 350, and a later call brings it to 400 once the range
  // has grown again.
  const auto hold = [this] {
    if (!_canvasPointerScrollOffset) return;
    QScrollBar* bar = _body->verticalScrollBar();
    const int target = std::clamp(*_canvasPointerScrollOffset, bar->minimum(), bar->maximum());
    if (bar->value() != target) bar->setValue(target);
  };
  hold();
  // The hold is repeated from the event loop because layout work that is still pending can change
  // the scroll range after the first call. The state is checked anew, since the pen may have been
  // lifted by then.
  QMetaObject::invokeMethod(
      this,
      [this, hold] {
        if (_isShown() && _isCanvasPointerActive && _canvasPointerScrollOffset) hold();
      },
      Qt::QueuedConnection);
}

// Growth.

void CardEditDialog::_expandCanvasDraftHeightForPointer(const QString& id, double y) {
  const auto content = _findContentEx(id, EPickType::canvas);
  if (!content) return;
  const QSizeF shown = _shownCanvasSize(*content);
  if (y < shown.height() - expandMargin) return;
  _canvasDraftSizes[id] = QSizeF(shown.width(), std::max(shown.height() + expandStep, y + expandStep));
  _changedCanvasIds.insert(id);
  _rebuild();
}

void CardEditDialog::_noteCanvasChanged(const QString& scope) {
  // The scope is the canvas's file name. Names that hold no content id, and ids of contents not on
  // this card, are ignored.
  if (const auto id = CardCanvasFileName::tryParseContentId(scope); id && _isCardContent(*id)) _changedCanvasIds.insert(*id);
}

void CardEditDialog::_scheduleActiveCanvasAutoExpand() {
  // However many changes arrive before the next frame, the flag lets only one growth check be
  // scheduled for them.
  if (_isAutoExpandScheduled || !_isShown() || !_selectedCanvasContentId) return;
  _isAutoExpandScheduled = true;
  const QString id = *_selectedCanvasContentId;
  const QPointer<CardEditDialog> self(this);
  _frames.afterNextFrame([self, id] {
    if (!self) return;
    // The flag is cleared before the other checks, so a check that is dropped because the
    // selection moved on does not block later ones.
    self->_isAutoExpandScheduled = false;
    if (self->_isShown() && self->_selectedCanvasContentId == id)
      tk::detach(self->_expandCanvasDraftHeightForElementsAsync(id), QStringLiteral("growing a card canvas"));
  });
}

// Grows the selected canvas when its contents, not the pen, come near the bottom. The id is taken
// by value because the coroutine outlives the call that started it.
QCoro::Task<void> CardEditDialog::_expandCanvasDraftHeightForElementsAsync(QString id) {
  const QPointer<CardEditDialog> self(this);
  const auto content = _findContentEx(id, EPickType::canvas);
  if (!content || !_drawController) co_return;
  const QSizeF shown = _shownCanvasSize(*content);
  const QString scope = CardCanvasFileName::fromContentId(id);
  const auto draw = _drawController;
  const DrawPathList strokes = co_await draw->getDocumentDrawPathAsync(scope);
  // Reading the strokes may suspend, and meanwhile the dialog can close or another canvas be
  // selected, so all of this is checked again before any member is touched.
  if (!self || !self->_isShown() || self->_selectedCanvasContentId != id) co_return;
  const auto objects = self->_drawObjectController ? self->_drawObjectController->getDocumentDrawInfo(scope)
                                                   : TextOrPictureExList();
  const auto tapes = self->_tapeController ? self->_tapeController->getDocumentTapes(scope) : std::vector<Tape>();
  const double fitted =
      CardCanvasRenderBounds::resolveAutoFitSize(shown, visibleObjectRecords(objects), strokes, {}, tapes).height();
  if (fitted < shown.height() - expandMargin) co_return;
  // The new height leaves a full step below the lowest content: shown at 200 with contents
  // reaching 190 it becomes 263.5, with contents reaching 230 it becomes 293.5.
  const double grown = std::max(shown.height() + expandStep, fitted + expandStep);
  if (grown <= shown.height() + sizeTolerance) co_return;
  self->_canvasDraftSizes[id] = QSizeF(shown.width(), grown);
  self->_changedCanvasIds.insert(id);
  self->_rebuild();
}

void CardEditDialog::_updateCanvasDraftSizeFromLayout(const QString& id, QSizeF size) {
  if (const auto entry = canvasDraftSize(id); entry && _isSameCanvasSize(*entry, size)) return;
  const auto content = _findContentEx(id, EPickType::canvas);
  if (!content) return;
  const QSizeF base = _shownCanvasSize(*content);
  // The layout decides the width but can never lower the height: a base of 210 by 100 laid out at
  // 240 by 80 becomes 240 by 100.
  const QSizeF next(size.width(), std::max(base.height(), size.height()));
  if (_isSameCanvasSize(next, base)) return;
  const QPointer<CardEditDialog> self(this);
  // The box reports its size during layout, so the draft and the rebuild wait for the next frame
  // instead of changing the widgets underneath it. The canvas is not marked as changed, so a width
  // that comes from layout alone is never stored.
  _frames.afterNextFrame([self, id, next] {
    if (!self || !self->_isShown()) return;
    if (const auto entry = self->canvasDraftSize(id); entry && _isSameCanvasSize(*entry, next)) return;
    self->_canvasDraftSizes[id] = next;
    self->_rebuild();
  });
}

// The height fit when a canvas is left.

void CardEditDialog::_queueCanvasAutoFitCommit(const QString& id) {
  const QPointer<CardEditDialog> self(this);
  // Failures are caught inside the queued task, reported and shown there, so they end with this
  // fit. The dialog is held by a guarded pointer, as it may be gone before the fit gets its turn.
  auto fit = [self, id]() -> QCoro::Task<void> {
    std::exception_ptr failure;
    try {
      if (self) co_await self->_autoFitCanvasContentHeightAsync(id);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      tk::ErrorRouter::report(failure, QStringLiteral("保存卡片画布高度失败 (card_edit_dialog)"));
      if (self) self->_showCanvasAutoFitFailedMessage();
    }
  };
  tk::detach(_canvasAutoFitQueue.run(std::move(fit)), QStringLiteral("fitting a card canvas"));
}

QCoro::Task<void> CardEditDialog::_waitCanvasAutoFitQueueAsync() {
  // The queue runs its tasks in order, so an empty task ends only after the fits queued before it.
  // Fits queued later are not waited for.
  co_await _canvasAutoFitQueue.run([]() -> QCoro::Task<void> { co_return; });
}

void CardEditDialog::_showCanvasAutoFitFailedMessage() { _showMessage(QStringLiteral("保存失败"), canvasFitFailedMessage); }

// A canvas is empty only if it has no strokes, objects or tapes and the delete support finds
// nothing to render either. Hidden objects count as content here, unlike in the height fit, so a
// canvas holding only those is not deleted.
QCoro::Task<bool> CardEditDialog::_isCanvasContentEmptyAsync(std::shared_ptr<DocCardContentEx> content) {
  const QString scope = CardCanvasFileName::fromContentId(content->content.id);
  const auto draw = _drawController;
  const DrawPathList strokes = draw ? co_await draw->getDocumentDrawPathAsync(scope) : DrawPathList();
  if (!strokes.empty()) co_return false;
  if (_drawObjectController && !_drawObjectController->getDocumentDrawInfo(scope).empty()) co_return false;
  if (_tapeController && !_tapeController->getDocumentTapes(scope).empty()) co_return false;
  co_return !co_await CardCanvasDeleteSupport::hasRenderableContentAsync(content->content);
}

// Settles a canvas that was left: an empty one is deleted, an untouched one loses its draft size,
// and a changed one is measured and its new size stored through a command.
QCoro::Task<void> CardEditDialog::_autoFitCanvasContentHeightAsync(QString id) {
  const QPointer<CardEditDialog> self(this);
  const auto content = _findContentEx(id, EPickType::canvas);
  if (!content) co_return;
  if (co_await _isCanvasContentEmptyAsync(content)) {
    if (!self) co_return;
    // Deleting the only content would close the editor in the middle of an append, so the id is
    // put aside for _flushDeferredEmptyContentsAsync.
    if (self->_isAppendingContent && self->_card->contents.size() == 1) {
      self->_deferredEmptyContentIds.insert(id);
      co_return;
    }
    if (!co_await self->_deleteContentWithoutPendingWaitsAsync(content) && self) self->_showCanvasAutoFitFailedMessage();
    co_return;
  }
  if (!self) co_return;
  // The mark is taken off before the strokes are read, so a change made during the wait sets it
  // again and is picked up by the next fit. Without a mark the draft came from layout only and is
  // dropped unsaved.
  if (!self->_changedCanvasIds.erase(id)) {
    if (self->_canvasDraftSizes.erase(id) && self->_isShown()) self->_rebuild();
    co_return;
  }
  const QString scope = CardCanvasFileName::fromContentId(id);
  const auto draw = self->_drawController;
  const DrawPathList strokes = co_await draw->getDocumentDrawPathAsync(scope);
  if (!self) co_return;
  const auto objects = self->_drawObjectController ? self->_drawObjectController->getDocumentDrawInfo(scope)
                                                   : TextOrPictureExList();
  const auto tapes = self->_tapeController ? self->_tapeController->getDocumentTapes(scope) : std::vector<Tape>();
  const QSizeF stored = resolveCardCanvasContentSize(content->content);
  QSizeF fitted = CardCanvasRenderBounds::resolveAutoFitSize(self->_shownCanvasSize(*content),
                                                             visibleObjectRecords(objects), strokes, {}, tapes);
  // The stored width never drops below what is drawn on the canvas.
  for (const auto& stroke : strokes)
    fitted.setWidth(std::max(fitted.width(), CardCanvasRenderBounds::drawPathBounds(*stroke).right()));
  // A result within half a millimetre of the stored size writes no command, so it leaves no step
  // in the history.
  if (_isSameCanvasSize(fitted, stored)) {
    if (self->_canvasDraftSizes.erase(id) && self->_isShown()) self->_rebuild();
    co_return;
  }
  if (self->_isShown()) {
    self->_isContentBusy = true;
    self->_rebuild();
  }
  const auto commands = self->_commandManager;
  std::exception_ptr failure;
  try {
    if (!co_await commands->commandUpdateCanvasContentSizeAsync(id, fitted, stored) && self)
      self->_showCanvasAutoFitFailedMessage();
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    // The draft stays until the command has ended, so the box does not jump back to the old size
    // during the write. It is then dropped on success and failure alike, and the stored size
    // shows.
    self->_canvasDraftSizes.erase(id);
    if (self->_isShown()) {
      self->_isContentBusy = false;
      self->_rebuild();
    }
  }
  // Rethrown only after the busy state is cleared, so a failed write does not leave the controls
  // disabled. The queued task that called this reports it.
  if (failure) std::rethrow_exception(failure);
}
