// Canvas extraction: a rectangle drawn with the extraction tool waits under
// its bar and becomes a card of its picture; during continuous extraction it
// is appended to the target card at once. The selected canvas extract is
// resized by its corners, and taps pick objects, tapes and extracts.
#include "controllers/auto_extract_style_controller.h"
#include "controllers/continuous_extract_controller.h"
#include "controllers/document_controller.h"
#include "controllers/document_view_matrix.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/pdf_card_controller_impl.h"
#include "models/doc_card_with_detail.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/canvas/infinite_canvas_pointer_dispatcher.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/state_machine/command_toolbar_overlay.h"
#include "pages/study/state_machine/draw_object_transform_helpers.h"
#include "pages/study/state_machine/new_extract_card.h"
#include "pages/study/state_machine/rect_extract_card.h"
#include "pages/study/study_detail_notice.h"
#include "toolkit/async/detach.h"
#include "base/stack_trace.h"

#include <QDebug>
#include <QLineF>
#include <QUuid>

namespace {

// Turns pointer input on the canvas into picture extracts and lets the selected one be resized or
// picked by a tap. A press starts either a corner resize or a new rectangle, at once or after a
// long press; moves update _editingExtractRect or _extractDragRect, and the commit turns the
// result into a pending rectangle, a content appended to the target card or an updated extract.
// Start, update and commit must come in that order, because the later steps act only on state the
// start has set. The stored selection lives in the card controller. The coroutines hold a QPointer
// to the view and test it after waiting, before they touch members again.
const QString continuousFailedMessage = QStringLiteral("连续摘录失败，请重试");
constexpr int continuousFailedMs = 4000;

// Left and top edges count as inside, right and bottom do not, so two rectangles that share an
// edge never both claim a point on it. With a rectangle from x = 0 to 10, x = 0 is inside and x =
// 10 is not. QRectF::contains would accept both edges.
bool containsHalfOpen(const QRectF& rect, QPointF point) {
  return rect.left() <= point.x() && point.x() < rect.right() && rect.top() <= point.y() && point.y() < rect.bottom();
}

// The whole canvas is stored as page 1, with one rectangle whose offset and size are canvas
// coordinates, independent of the zoom. New and resized extracts both go through here, so they are
// stored in the same form.
std::vector<RectExtractData> canvasRectExtractData(const QRectF& rect) {
  return {RectExtractData{.rect = {RectExtractPos{.pageNumber = 1, .offset = rect.topLeft(), .width = rect.width(),
                                                  .height = rect.height()}},
                          .pageNumber = 1}};
}

}  // namespace

// What the store holds.

bool InfiniteCanvasView::_isCanvasRectExtractContent(const DocCardContent& content) const {
  // Callers dereference getCanvasRectExtractRect without a test once this has returned true, so
  // the check that a rectangle can be read must stay part of the answer.
  return content.filePathName == _params.filePathName && content.type == EPickType::rectangleExtract &&
         PdfCardControllerImpl::getCanvasRectExtractRect(content).has_value();
}

// Gives a result only if the selected card is still in the card map and its content is a rectangle
// of this canvas. A selection that outlived its card therefore counts as none, and callers need no
// check of their own.
std::optional<InfiniteCanvasView::_CanvasExtract> InfiniteCanvasView::_resolveSelectedCanvasExtract() const {
  if (!_params.enableCanvasExtract || !_cardController) return std::nullopt;
  const auto card = _cardController->selectedCard();
  const auto content = _cardController->selectedContent();
  if (!card || !content || !_cardController->cardMap().contains(card->card.id) ||
      !_isCanvasRectExtractContent(content->content))
    return std::nullopt;
  return _CanvasExtract{card, content, *PdfCardControllerImpl::getCanvasRectExtractRect(content->content)};
}

// While a corner is being dragged the edited rectangle takes precedence over the stored one, so
// the handles follow the pointer before anything is saved.
std::optional<QRectF> InfiniteCanvasView::_getSelectedCanvasExtractRect() const {
  if (_editingExtractRect) return _editingExtractRect;
  const auto selected = _resolveSelectedCanvasExtract();
  return selected ? std::optional<QRectF>(selected->rect) : std::nullopt;
}

// The newest content wins where extracts overlap.
std::optional<InfiniteCanvasView::_CanvasExtract> InfiniteCanvasView::_getCanvasExtractAtPoint(QPointF point) const {
  if (!_cardController) return std::nullopt;
  std::optional<_CanvasExtract> found;
  for (const auto& [id, content] : _cardController->contentMap()) {
    if (!_isCanvasRectExtractContent(content->content)) continue;
    const QRectF rect = *PdfCardControllerImpl::getCanvasRectExtractRect(content->content);
    if (!containsHalfOpen(rect, point)) continue;
    // With equal creation times the content met first in map order stays. For times 5, 9 and 9,
    // the second replaces the first and the third is skipped.
    if (found && found->content->content.creationTime >= content->content.creationTime) continue;
    // A content whose card is not in the map is passed over without touching the best match so
    // far, so an older extract below it can still be found.
    const auto card = _cardController->cardMap().find(content->content.cardId);
    if (card == _cardController->cardMap().end()) continue;
    found = _CanvasExtract{card->second, content, rect};
  }
  return found;
}

std::optional<InfiniteCanvasView::_ExtractCorner> InfiniteCanvasView::_getCanvasExtractHandleAtPoint(
    QPointF point, const QRectF& rect) const {
  // The handle side is a size on the screen, so it is divided by the display scale to get canvas
  // units: a side of 20 at scale 2 covers 10 canvas units. The lower bound of 0.001 keeps a zero
  // scale from dividing by zero.
  const double side = extractHandleSide / std::max(_effectiveCanvasDisplayScale(), 0.001);
  const std::pair<_ExtractCorner, QPointF> corners[] = {{_ExtractCorner::topLeft, rect.topLeft()},
                                                        {_ExtractCorner::topRight, rect.topRight()},
                                                        {_ExtractCorner::bottomLeft, rect.bottomLeft()},
                                                        {_ExtractCorner::bottomRight, rect.bottomRight()}};
  // On a small rectangle the handle squares can overlap; the first match in the order of the list
  // above wins, so the top left corner comes first.
  for (const auto& [corner, at] : corners) {
    if (containsHalfOpen(QRectF(at - QPointF(side / 2, side / 2), QSizeF(side, side)), point)) return corner;
  }
  return std::nullopt;
}

bool InfiniteCanvasView::_isSelectedCanvasExtractHandle(QPointF point) const {
  const auto rect = _getSelectedCanvasExtractRect();
  return rect && _getCanvasExtractHandleAtPoint(point, *rect).has_value();
}

// A drag may run in any direction, so the sides are made positive before they are measured. From
// (100, 80) to (40, 20) the size is -60 by -60 and becomes 60 by 60 at (40, 20). If either side is
// below extractMinimumSide there is no result; a side of exactly the minimum passes.
std::optional<QRectF> InfiniteCanvasView::_normalizeCanvasExtractRect(std::optional<QRectF> rect) {
  if (!rect) return std::nullopt;
  const QRectF normal = rect->normalized();
  if (normal.width() < extractMinimumSide || normal.height() < extractMinimumSide) return std::nullopt;
  return normal;
}

// The press.

void InfiniteCanvasView::_beginCanvasExtractPress(const DrawingPointerEvent& event) {
  const auto point = _globalToCanvas(event.globalPosition);
  const bool onHandle = point && _isSelectedCanvasExtractHandle(*point);
  // A press on a handle of the selected extract starts at once for every kind of pointer.
  // Elsewhere only a stylus does; other pointers must hold still long enough for the timer.
  if (!onHandle) {
    // Off the handles, a press during continuous extraction drops the selection first, so the
    // extract appended last no longer offers its handles when the interaction starts.
    if (_continuousExtract && _continuousExtract->isActive() && _cardController) _cardController->clearSelected();
    if (!isStylus(event.kind)) {
      _startCanvasExtractLongPressTimer(event.globalPosition, event.pointerId);
      return;
    }
  }
  // Set here as well as in _fireCanvasExtractLongPress, so an immediate start and a delayed one
  // leave the same state behind. _cancelCanvasExtractLongPress clears it.
  _extractLongPressFired = true;
  if (point) _startCanvasExtractInteraction(*point);
}

void InfiniteCanvasView::_startCanvasExtractLongPressTimer(QPointF global, int pointer) {
  _extractLongPressTimer.stop();
  // Kept in global coordinates and mapped to the canvas only when the timer fires. The pointer id
  // is kept with it, so the timer can tell whether the same pointer is still down.
  _extractLongPressPosition = global;
  _extractLongPressPointer = pointer;
  _extractLongPressTimer.start(extractLongPressMs);
}

void InfiniteCanvasView::_cancelCanvasExtractLongPress() {
  _extractLongPressTimer.stop();
  _extractLongPressPosition.reset();
  _extractLongPressPointer.reset();
  _extractLongPressFired = false;
}

// The rectangle starts where the finger or the mouse went down.
void InfiniteCanvasView::_fireCanvasExtractLongPress() {
  const auto press = _extractLongPressPosition;
  // Must be worked out before the resets below, as it compares with the stored pointer id. The
  // press counts only if that pointer is still the active one, it went down with the extraction
  // tool and no multi-pointer gesture has taken over.
  const bool stillPressed = _activePointer && _activePointer == _extractLongPressPointer &&
                            _activePointerTool == InfiniteCanvasToolType::autoExtract && !_multiPointerGesture;
  _extractLongPressPosition.reset();
  _extractLongPressPointer.reset();
  if (_isDisposed || !stillPressed || !press) return;
  const auto point = _globalToCanvas(*press);
  if (!point) return;
  _extractLongPressFired = true;
  _startCanvasExtractInteraction(*point);
}

// Chooses by what lies under the point: a handle of the selected extract starts a resize, the
// selected extract itself, a tape or another extract starts nothing, and free canvas starts a new
// rectangle. Only one of the resize and draw states is set afterwards, which is what the update
// and the commit rely on to tell them apart.
void InfiniteCanvasView::_startCanvasExtractInteraction(QPointF point) {
  if (const auto selected = _getSelectedCanvasExtractRect()) {
    if (const auto corner = _getCanvasExtractHandleAtPoint(point, *selected)) {
      _extractDragStart.reset();
      _extractDragRect.reset();
      _extractResizeHandle = corner;
      // Start and edited rectangle begin equal, so a release without a move commits the rectangle
      // as it was.
      _extractEditStartRect = selected;
      _editingExtractRect = selected;
      _hideExtractToolbar();
      return;
    }
    // Tested after the handles, because each handle square reaches half its side into the
    // rectangle and would otherwise be unreachable from the inside.
    if (containsHalfOpen(*selected, point)) return;
  }
  if (_tapeAt(point) || _getCanvasExtractAtPoint(point)) return;
  // A new rectangle replaces whatever was there: selected objects, the selected card, a pending
  // rectangle and its bar all go before the drag state is set.
  _clearSelection();
  if (_cardController) _cardController->clearSelected();
  _hideExtractToolbar();
  _pendingExtractRect.reset();
  _extractDragStart = point;
  // A default QSizeF is -1 by -1, so until the first move this normalizes to one unit per side.
  _extractDragRect = QRectF(point, QSizeF());
  _extractResizeHandle.reset();
  _extractEditStartRect.reset();
  _editingExtractRect.reset();
  _repaint();
}

void InfiniteCanvasView::_updateCanvasExtractInteraction(QPointF point) {
  if (_extractResizeHandle && _extractEditStartRect) {
    // The corner opposite the dragged one is the fixed point. It is taken from the rectangle at
    // the start of the drag, not from the last edited one, so it stays put when the pointer
    // crosses it. Dragging the bottom right corner of (10, 10)-(50, 40) to (0, 0) keeps (10, 10)
    // and gives (0, 0)-(10, 10).
    const QRectF& start = *_extractEditStartRect;
    QPointF anchor;
    switch (*_extractResizeHandle) {
      case _ExtractCorner::topLeft: anchor = start.bottomRight(); break;
      case _ExtractCorner::topRight: anchor = start.bottomLeft(); break;
      case _ExtractCorner::bottomLeft: anchor = start.topRight(); break;
      case _ExtractCorner::bottomRight: anchor = start.topLeft(); break;
    }
    _editingExtractRect = QRectF(anchor, point).normalized();
  } else if (_extractDragStart) {
    // Left unnormalized, so the sizes may be negative during the drag; the preview and the commit
    // normalize their own copies.
    _extractDragRect = QRectF(*_extractDragStart, point);
  } else {
    return;
  }
  _repaint();
}

QCoro::Task<void> InfiniteCanvasView::_commitCanvasExtractInteractionAsync() {
  QPointer<InfiniteCanvasView> self(this);
  if (!_extractResizeHandle) {
    // Read before the drag state is reset. A rectangle that is too small yields nothing here, and
    // then only the repaint below removes the preview.
    const auto rect = _normalizeCanvasExtractRect(_extractDragRect);
    _extractDragStart.reset();
    _extractDragRect.reset();
    if (rect) {
      if (_continuousExtract && _continuousExtract->isActive()) {
        const auto target = _continuousExtract->target();
        if (!target) {
          // Without a target card there is nothing to append to, so the session ends and the
          // rectangle is dropped.
          _continuousExtract->stop();
          co_return;
        }
        // Detached, so the commit does not wait for rendering and saving. The new content takes
        // the colour of the target card.
        tk::detach(_createCanvasRectExtractAsync(*rect, target->card.color),
                   QStringLiteral("appending a canvas extract"));
      } else {
        _pendingExtractRect = rect;
        _refreshExtractToolbarIfNeeded();
      }
    }
    _repaint();
    co_return;
  }
  // The edited rectangle must be read before it is cleared below. The selection resolved next
  // carries the stored rectangle, not the edited one.
  const auto rect = _normalizeCanvasExtractRect(_editingExtractRect);
  const auto selected = _resolveSelectedCanvasExtract();
  _extractResizeHandle.reset();
  _extractEditStartRect.reset();
  _editingExtractRect.reset();
  if (!selected) {
    _hideExtractToolbar();
  } else if (rect && _commandManager) {
    // The card and content selected at the release are held by the lambda, so the update reaches
    // that extract even if the selection changes while it waits its turn. The bar comes back only
    // when the update has been stored.
    const auto card = selected->card;
    const auto content = selected->content;
    co_await _commandManager->runPendingSaveAsync([self, rect = *rect, card, content]() -> QCoro::Task<void> {
      if (self) co_await self->_updateCanvasRectExtractAsync(rect, card, content);
    });
    co_return;
  } else {
    // Too small: the extract keeps its stored rectangle.
    _refreshExtractToolbarIfNeeded();
  }
  _repaint();
}

// Leaves _pendingExtractRect alone, since a pending rectangle outlives its drag; callers that want
// it gone reset it themselves.
void InfiniteCanvasView::_clearExtractDragState() {
  _extractDragStart.reset();
  _extractDragRect.reset();
  _extractResizeHandle.reset();
  _extractEditStartRect.reset();
  _editingExtractRect.reset();
}

// Ends every stage at once: the waiting long press, the drag or resize, the pending rectangle and
// the bar. The timer is stopped too, so no late long press can start a new rectangle afterwards.
// The selected card is kept unless clearCardSelection is set.
void InfiniteCanvasView::_cancelExtractInteraction(bool clearCardSelection, bool repaint) {
  _cancelCanvasExtractLongPress();
  _clearExtractDragState();
  _pendingExtractRect.reset();
  _hideExtractToolbar();
  if (clearCardSelection && _cardController) _cardController->clearSelected();
  if (repaint) _repaint();
}

// Making and changing extracts.

// What the canvas shows there, as copies: the picture is drawn from them
// while the canvas goes on changing.
InfiniteCanvasExtractImageHelper::Content InfiniteCanvasView::_canvasExtractSnapshot(const QRectF& rect) const {
  InfiniteCanvasExtractImageHelper::Content content{.studySetFolder = _studySetFolder.value_or(QString())};
  // The picture's own culling grows every item by at most this much.
  constexpr double margin = 24;
  // Strokes are fetched only near the rectangle: one from x = 100 to 200 is queried from 76 to
  // 224. Objects, glyphs and tapes are copied in full and left to the culling of the picture.
  for (const auto& stroke : _queryCanvasPaths(rect.adjusted(-margin, -margin, margin, margin))) {
    if (stroke->visable && _isOnVisibleLayer(stroke->layerId))
      content.strokes.push_back(std::make_shared<DrawPath>(stroke->copyWith()));
  }
  // The round trip through a map yields an object of its own, so later edits on the canvas do not
  // reach the picture being drawn.
  for (const auto& object : _getCanvasDrawObjects())
    content.objects.push_back(TextOrPictureInfo::fromMap(object->textOrPictureInfo.toMap()));
  for (const auto& glyph : _getCanvasGlyphs()) content.glyphs.push_back(glyph.copyWith());
  for (const Tape& tape : _getCanvasTapes()) content.tapes.push_back(tape.copyWith());
  return content;
}

QString InfiniteCanvasView::_currentViewportMatrixJson() const { return DocumentViewMatrix::toText(viewMatrix()); }

QCoro::Task<void> InfiniteCanvasView::_createCanvasRectExtractAsync(QRectF rect, QRgb color) {
  QPointer<InfiniteCanvasView> self(this);
  const auto continuous = _continuousExtract;
  // Read before any wait, so whether this becomes a new card or a part of the target is settled by
  // the state at the start.
  const std::optional<QString> targetId = continuous ? continuous->targetCardId.value() : std::nullopt;
  // The lambda captures nothing and takes the rectangle and snapshot by value, so the task owns
  // what it needs after the lambda itself is gone. An exception is logged and becomes an empty
  // result, which the callers treat as a failed picture.
  auto render = [](QRectF rect, InfiniteCanvasExtractImageHelper::Content snapshot) -> QCoro::Task<std::optional<QByteArray>> {
    try {
      co_return co_await InfiniteCanvasExtractImageHelper::renderRectExtractJpgBytes(rect, std::move(snapshot));
    } catch (const std::exception& error) {
      qDebug().noquote() << QStringLiteral("zeri摘录截图失败: ") + QString::fromUtf8(error.what()) + QLatin1Char('\n') +
                                StackTrace::current();
      co_return std::nullopt;
    }
  }(rect, _canvasExtractSnapshot(rect));
  if (!_documentController) co_return;
  const auto styles = registeredController<AutoExtractStyleController>();
  auto card = newExtractCard(_documentController->currentStudySet(), _params.filePathName, EPickType::rectangleExtract,
                             color, styles.get(), viewMatrix());
  card->card.title = QStringList();
  const auto content = card->contents.front();
  content->content.rectExtractData = canvasRectExtractData(rect);
  // During continuous extraction only the content of the card built above is used; it goes to the
  // target card, together with the picture task, which is still to be awaited.
  if (targetId) {
    co_await _appendContinuousCanvasExtractAsync(content, std::move(render));
    co_return;
  }
  const std::optional<QByteArray> picture = co_await std::move(render);
  // Nothing is stored without a picture, so a failed rendering leaves no card behind.
  if (!self || !picture || picture->isEmpty()) co_return;
  const auto mindMaps = std::dynamic_pointer_cast<MindMapControllerImpl>(registeredController<MindMapController>());
  if (!mindMaps) co_return;
  co_await mindMaps->initAsync();
  if (!self) co_return;
  const bool stored = co_await rect_extract_card::addAsync(card, *picture, _commandManager, _cardController, mindMaps);
  if (!self) co_return;
  // Counts a finished attempt whether or not it was stored.
  ++_settledExtracts;
  if (!stored) co_return;
  _refreshExtractToolbarIfNeeded();
  _repaint();
}

QCoro::Task<void> InfiniteCanvasView::_appendContinuousCanvasExtractAsync(
    std::shared_ptr<DocCardContentEx> content, QCoro::Task<std::optional<QByteArray>> render) {
  QPointer<InfiniteCanvasView> self(this);
  const auto continuous = _continuousExtract;
  const auto commands = _commandManager;
  const auto cards = _cardController;
  const std::optional<QString> targetId = continuous->targetCardId.value();
  if (!commands || !cards || !targetId) co_return;
  // Remembered before the wait; comparing it afterwards shows whether another interaction has
  // begun in the meantime.
  const qint64 token = continuous->interactionCounter.value();
  // The file name is fixed before the command runs, so the content already refers to its picture
  // when it is handed over.
  content->content.extractPicture = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg");
  // A task can be moved but not copied, so it sits behind a shared pointer that the lambda can
  // copy. The result is moved out when awaited, so the preparer is good for one call.
  auto shared = std::make_shared<QCoro::Task<std::optional<QByteArray>>>(std::move(render));
  const CommandManager::PicturePreparer picture = [shared]() -> QCoro::Task<std::optional<QByteArray>> {
    co_return co_await std::move(*shared);
  };
  bool appended = false;
  try {
    appended = co_await commands->commandAppendContinuousExtractAsync(content, picture, *targetId);
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("zeri连续摘录失败: ") + QString::fromUtf8(error.what()) + QLatin1Char('\n') +
                              StackTrace::current();
  }
  if (self) ++_settledExtracts;
  if (!appended) {
    qDebug().noquote() << QStringLiteral("zeri连续摘录保存失败: cardId=") + *targetId + QStringLiteral(" contentId=") +
                              content->content.id;
    if (self && self->window()) StudyDetailNotice::show(*self->window(), continuousFailedMessage, continuousFailedMs);
    co_return;
  }
  // The content is already stored at this point. If the user has gone on or the session has ended,
  // only selecting it is skipped, so that a late save does not take over the newer interaction.
  if (!self || !continuous->isInteractionCurrent(token) || !continuous->isActive()) co_return;
  const auto target = continuous->target();
  if (!target) co_return;
  cards->setSelection(target, content);
  // Checked once more after the selection has changed, so the bar is asked for only while the
  // token still holds.
  if (!self || !continuous->isInteractionCurrent(token)) co_return;
  _refreshExtractToolbarIfNeeded();
  _repaint();
}

QCoro::Task<void> InfiniteCanvasView::_updateCanvasRectExtractAsync(QRectF rect, std::shared_ptr<DocCardWithDetail> card,
                                                                   std::shared_ptr<DocCardContentEx> content) {
  QPointer<InfiniteCanvasView> self(this);
  const auto continuous = _continuousExtract;
  const auto commands = _commandManager;
  // Zero is only a placeholder when there is no controller; the comparison further down is then
  // skipped.
  const qint64 token = continuous ? continuous->interactionCounter.value() : 0;
  // File name and view matrix are taken before the first wait, so the update is stored for the
  // canvas and view at its start, whatever is shown later.
  const QString scope = _params.filePathName;
  const QString matrix = _currentViewportMatrixJson();
  const std::optional<QByteArray> picture =
      co_await InfiniteCanvasExtractImageHelper::renderRectExtractJpgBytes(rect, _canvasExtractSnapshot(rect));
  if (!picture || picture->isEmpty() || !commands) {
    if (self) ++_settledExtracts;
    co_return;
  }
  // Works from local copies and parameters only, so the save goes through even if the view has
  // been destroyed during the rendering.
  const bool stored = co_await commands->commandUpdateRectExtractAsync(card->card.id, content->content.id, scope,
                                                                      *picture, canvasRectExtractData(rect), matrix);
  if (!self) co_return;
  ++_settledExtracts;
  if (!stored || (continuous && !continuous->isInteractionCurrent(token))) co_return;
  const auto selected = _cardController ? _cardController->selectedContent() : nullptr;
  // The bar is raised again only if the view still shows the same file and the same content is
  // still selected.
  if (_params.filePathName != scope || selected != content) co_return;
  _refreshExtractToolbarIfNeeded();
  _repaint();
}

// Taps.

QCoro::Task<void> InfiniteCanvasView::_handleCanvasExtractTapAsync(QPointF global) {
  QPointer<InfiniteCanvasView> self(this);
  const auto point = _globalToCanvas(global);
  if (!point) co_return;
  // The order of the tests decides what a tap picks where things overlap: objects first, then
  // tapes, then extracts.
  if (const auto object = _getSingleCanvasObjectAtPoint(*point)) {
    _cancelExtractInteraction(true, false);
    _selectCanvasObject(object->textOrPictureInfo);
    co_return;
  }
  if (const auto tape = _tapeAt(*point)) {
    if (_params.pointerDispatcher) _params.pointerDispatcher->hideMindMapToolbar();
    _clearSelection();
    _cancelExtractInteraction(true, false);
    co_await _toggleTapeAsync(*tape);
    if (self) _repaint();
    co_return;
  }
  // Clears the drag and pending state piece by piece instead of cancelling, since the card
  // selection is set right after and the refreshed bar should belong to it. A pending rectangle
  // left in place would win over the selection in the refresh.
  if (const auto extract = _getCanvasExtractAtPoint(*point)) {
    _clearSelection();
    _clearExtractDragState();
    _pendingExtractRect.reset();
    if (_cardController) _cardController->setSelection(extract->card, extract->content);
    _refreshExtractToolbarIfNeeded();
    _repaint();
    co_return;
  }
  if (!_params.enableCanvasExtract) {
    _clearSelection();
    _cancelExtractInteraction(true, false);
    co_return;
  }
  // Read before the selection is cleared. The cancel repaints only when nothing was selected.
  const bool hadSelection = _interaction.hasSelectedElements();
  if (hadSelection) _clearSelection();
  _cancelExtractInteraction(true, !hadSelection);
  co_await _showPasteToolbarIfNeededAsync(global, InfiniteCanvasToolType::autoExtract);
}

bool InfiniteCanvasView::_hitTestAutoExtractAt(QPointF global) const {
  const auto point = _globalToCanvas(global);
  if (!point) return false;
  // Accepts a transform handle of the current selection as well as the kinds of things a tap can
  // pick, and changes no state.
  return _getSelectionTransformHit(global, InfiniteCanvasToolType::autoExtract).has_value() ||
         _getSingleCanvasObjectAtPoint(*point, true) || _tapeAt(*point) || _getCanvasExtractAtPoint(*point);
}

// What else ends an extraction.

void InfiniteCanvasView::_watchContinuousExtraction() {
  if (!_continuousExtract) return;
  // Each change of the interaction counter hides the bar, but the rest is cancelled only once
  // extraction is no longer active; otherwise every step of a running session would drop its
  // selection. A change of the session counter cancels in either case.
  _watchers.push_back(_continuousExtract->interactionCounter.subscribe([this](qint64) {
    _hideExtractToolbar();
    if (!_continuousExtract->isActive()) _cancelExtractInteraction(true);
  }));
  _watchers.push_back(_continuousExtract->sessionCounter.subscribe([this](qint64) { _cancelExtractInteraction(true); }));
}

void InfiniteCanvasView::_cancelExtractOnToolChange(InfiniteCanvasToolType tool) {
  if (tool == InfiniteCanvasToolType::autoExtract) return;
  // With no bar and no rectangle in progress there is nothing to cancel, so no frame callback is
  // queued.
  if (!_extractToolbarOverlay && !_extractDragRect && !_pendingExtractRect && !_editingExtractRect) return;
  QPointer<InfiniteCanvasView> self(this);
  // Put off until after the next frame and run without clearing the card selection, so the
  // selected card survives the change of tool.
  _extractFrames.afterNextFrame(this, [self] {
    if (self) self->_cancelExtractInteraction(false);
  });
}

// The rectangle being drawn, and the corners of the one being edited.
void InfiniteCanvasView::_paintExtractPreview(QPainter& painter, const QRectF& visible) {
  constexpr double margin = 12;
  if (_extractDragRect) {
    const QRectF rect = _extractDragRect->normalized();
    if (_canvasRectMayVisible(rect, visible, margin)) {
      painter.setPen(QPen(QColor::fromRgba(0xFF1246FF), 1.25));
      painter.setBrush(QColor::fromRgba(0x261246FF));
      // Visibility is tested in canvas coordinates; only the drawing is moved by sceneOffset into
      // the coordinates of the scene.
      painter.drawRect(rect.translated(InfiniteCanvasController::sceneOffset, InfiniteCanvasController::sceneOffset));
    }
  }
  std::optional<QRectF> edit;
  if (_currentCanvasTool() == InfiniteCanvasToolType::autoExtract) {
    // A selected or edited extract comes before the pending rectangle, and handles are drawn for
    // one of them at most, only with the extraction tool.
    edit = _getSelectedCanvasExtractRect();
    if (!edit) edit = _pendingExtractRect;
  }
  if (edit && _canvasRectMayVisible(*edit, visible, 0))
    DrawObjectTransformHelpers::drawCornerSelectionHandles(
        painter, edit->translated(InfiniteCanvasController::sceneOffset, InfiniteCanvasController::sceneOffset),
        _effectiveCanvasDisplayScale());
}
