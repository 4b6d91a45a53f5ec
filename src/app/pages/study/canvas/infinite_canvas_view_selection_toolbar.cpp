// The floating tool bar over a canvas selection and its actions: lock or
// unlock a picture, cover or reveal a tape, copy, restyle and delete.
#include "controllers/document_layer_controller.h"
#include "controllers/tape_controller.h"
#include "pages/command/command_delete_beautified_handwriting_glyph.h"
#include "pages/command/command_delete_draw_path.h"
#include "pages/command/command_delete_picture_or_text.h"
#include "pages/command/command_delete_tape.h"
#include "pages/command/command_manager.h"
#include "pages/study/canvas/infinite_canvas_pointer_dispatcher.h"
#include "pages/study/canvas/infinite_canvas_paste_helper.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/floating_tool_bar.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "pages/study/state_machine/lasso_style_panel.h"
#include "toolkit/async/detach.h"
#include "utils/clipboard/clipboard.h"
#include "utils/clipboard/clipboard_draw_object_payload.h"
#include "utils/clipboard/clipboard_draw_path_payload.h"
#include "utils/clipboard/clipboard_payload_factory.h"
#include "utils/clipboard/clipboard_tape_payload.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

namespace {

// Each text is both the caption of a button and the key of its action: the toolbar hands the
// tapped label back and _handleSelectionToolbarTapAsync compares it with these constants. A new
// action therefore needs its own distinct text, an entry in _selectionToolbarLabels and a branch
// in the handler.
const QString unlockLabel = QStringLiteral("解锁");
const QString lockLabel = QStringLiteral("锁定");
const QString flipLabel = QStringLiteral("翻转");
const QString copyLabel = QStringLiteral("复制");
const QString styleLabel = QStringLiteral("样式");
const QString deleteLabel = QStringLiteral("删除");
const QString pasteLabel = QStringLiteral("粘贴");

// The plain average, used as anchor when a selection has no frame: (0, 0) and (4, 2) give (2, 1).
// An empty list gives the origin, which avoids a division by zero.
QPointF meanOf(const std::vector<QPointF>& points) {
  if (points.empty()) return {};
  QPointF sum;
  for (QPointF p : points) sum += p;
  return sum / double(points.size());
}

QPointF tapeMidpoint(const Tape& tape) { return (tape.start + tape.end) / 2; }

}  // namespace

FloatingToolBar* InfiniteCanvasView::selectionToolbar() const { return _selectionToolbarOverlay.data(); }

QStringList InfiniteCanvasView::_selectionToolbarLabels() const {
  const auto& s = _interaction;
  const bool singlePicture = _isSinglePictureSelection();
  // A lone locked picture offers unlocking and nothing else, so it can be neither copied nor
  // deleted from this bar until it is unlocked.
  if (singlePicture && s.tempSelectedObjects.front()->textOrPictureInfo.isLocked) return {unlockLabel};
  QStringList labels;
  if (singlePicture) labels << lockLabel;
  // Flipping acts on exactly one tape, so any other element in the selection removes the offer.
  if (s.tempSelectedTapes.size() == 1 && s._tempSelectedPaths.empty() && s.tempSelectedObjects.empty() &&
      s.tempSelectedGlyphs.empty())
    labels << flipLabel;
  labels << copyLabel;
  if (_canStyleCurrentSelection()) labels << styleLabel;
  labels << deleteLabel;
  return labels;
}

// After the current frame, so that a gesture's last repaint comes first.
void InfiniteCanvasView::_refreshSelectionToolbarIfNeeded() {
  // Several requests before the timer fires collapse into one refresh, which reads the state as it
  // is then and not as it was at the first request.
  if (_selectionToolbarRefreshPending) return;
  _selectionToolbarRefreshPending = true;
  // With this as context the timer does not fire once the view is destroyed. The flag is lowered
  // first inside, so that later requests can queue a new refresh.
  QTimer::singleShot(0, this, [this] {
    _selectionToolbarRefreshPending = false;
    if (_isDisposed) return;
    // The bar shows only over a selection at rest: it stays away while the selection is being
    // transformed or finished and while the style panel is open, which would otherwise share the
    // screen with it.
    if (_interaction._selectionBounds && _interaction.hasSelectedElements() && !_selectionTransformMode &&
        !_isFinishingSelection && !_stylePanelOverlay)
      _showSelectionToolbar();
    else
      _hideSelectionToolbar();
  });
}

void InfiniteCanvasView::_showSelectionToolbar() {
  if (_params.pointerDispatcher) _params.pointerDispatcher->hideMindMapToolbar();
  _hidePasteToolbar();
  if (width() <= 0 || height() <= 0 || !_interaction._selectionBounds) return;
  const std::vector<QPointF> corners = _getSelectionSceneCorners();
  if (corners.empty()) return;
  // The corners go from scene to view through the view matrix and from there to the screen. Their
  // bounding rectangle is the target, so a turned selection is still enclosed by an upright box
  // that the bar can be placed around.
  QPolygonF global;
  for (QPointF corner : corners) global << QPointF(mapToGlobal(viewMatrix().map(corner)));
  const QRectF target = global.boundingRect();
  _hideSelectionToolbar();
  QPointer<InfiniteCanvasView> self(this);
  // The labels are worked out when the bar is built; a later change of the selection reaches them
  // only through a new bar, which is why the handler tests some conditions again.
  _selectionToolbarOverlay = new FloatingToolBar(*this, _selectionToolbarLabels(), target, [self](const QString& label) {
    if (self) tk::detach(self->_handleSelectionToolbarTapAsync(label), QStringLiteral("a canvas selection action"));
  });
  _selectionToolbarOverlay->show();
  _selectionToolbarOverlay->raise();
}

void InfiniteCanvasView::_hideSelectionToolbar() {
  if (_selectionToolbarOverlay) {
    _selectionToolbarOverlay->hide();
    // Deleted later and not here, because a tap on the bar hides it from within the bar's own
    // callback.
    _selectionToolbarOverlay->deleteLater();
  }
  _selectionToolbarOverlay.clear();
}

// The label is taken by value: the bar that passed it is hidden in the first step and may be
// deleted while the action is still waiting.
QCoro::Task<void> InfiniteCanvasView::_handleSelectionToolbarTapAsync(QString label) {
  QPointer<InfiniteCanvasView> self(this);
  _hideSelectionToolbar();
  // Tested again because the branch reads the first selected object, which must exist. If the
  // selection is no longer a single picture, the tap falls through the other branches and does
  // nothing.
  if ((label == lockLabel || label == unlockLabel) && _isSinglePictureSelection()) {
    co_await _lockSelectedPictureAsync(label == lockLabel);
  } else if (label == flipLabel) {
    co_await _flipSelectedTapeAsync();
  } else if (label == deleteLabel) {
    co_await _deleteCurrentSelectionAsync();
  } else if (label == copyLabel) {
    co_await _copyCurrentSelectionAsync();
  } else if (label == styleLabel) {
    co_await _startStyleEditing();
  }
  // The action may have outlived the view, so the closing repaint asks self first.
  if (self) _repaint();
}

QCoro::Task<void> InfiniteCanvasView::_lockSelectedPictureAsync(bool locked) {
  QPointer<InfiniteCanvasView> self(this);
  if (!_commandManager) co_return;
  // Copied before the first wait, so the command gets the id and file of the picture that was
  // tapped even if the selection changes meanwhile. The caller guarantees that the list is not
  // empty.
  const TextOrPictureInfo record = _interaction.tempSelectedObjects.front()->textOrPictureInfo;
  // A locked picture's pending move is stored first, as its own step.
  if (!co_await _saveDirtySelection() || !self) co_return;
  // The selection is dropped only after the command succeeded; on failure it stays as it was. self
  // is tested after the wait and before _clearSelection.
  if (co_await _commandManager->commandUpdateDrawObjectLockedAsync(record.id, record.filePathName, locked) && self)
    _clearSelection();
}

// Covering and revealing is no edit of the canvas: no undo step.
QCoro::Task<void> InfiniteCanvasView::_flipSelectedTapeAsync() {
  QPointer<InfiniteCanvasView> self(this);
  auto& s = _interaction;
  if (s.tempSelectedTapes.size() != 1 || !_tapeController) co_return;
  const Tape selected = s.tempSelectedTapes.front();
  const bool visual = !selected.isVisual;
  // Looks the tape up among the document's stored ones and uses the stored key. A tape that is not
  // stored there is left alone. Every path after the wait leaves the function, so the loop never
  // goes on over a list that may have changed in the meantime.
  for (const Tape& stored : _tapeController->getDocumentTapes(_params.filePathName)) {
    if (stored.id != selected.id) continue;
    if (!co_await _tapeController->setTageVisualAsync({stored.filePathName, stored.id}, visual) || !self) co_return;
    // During the wait another tape may have been selected; the id keeps the new state from landing
    // on the wrong working copy.
    if (!s.tempSelectedTapes.empty() && s.tempSelectedTapes.front().id == selected.id)
      s.tempSelectedTapes.front().isVisual = visual;
    _repaint();
    co_return;
  }
}

// Averages one point per element whatever its size: a stroke centred at (0, 0), a tape with
// midpoint (6, 3) and a glyph at (3, 0) give (3, 1). Objects and glyphs count with their offset,
// not with a computed centre.
QPointF InfiniteCanvasView::_resolveMixedSelectionCenter() const {
  const auto& s = _interaction;
  std::vector<QPointF> centres;
  for (const auto& stroke : s._tempSelectedPaths) centres.push_back(ClipboardPayloadFactory::centreOf(*stroke));
  for (const auto& object : s.tempSelectedObjects)
    centres.push_back({object->textOrPictureInfo.offsetX, object->textOrPictureInfo.offsetY});
  for (const Tape& tape : s.tempSelectedTapes) centres.push_back(tapeMidpoint(tape));
  for (const auto& glyph : s.tempSelectedGlyphs) centres.push_back({glyph.offsetX, glyph.offsetY});
  return meanOf(centres);
}

// Only one text box or picture also lands on the system clipboard; every
// copy replaces the application's own.
QCoro::Task<void> InfiniteCanvasView::_copyCurrentSelectionAsync() {
  // Everything the copy needs is taken before the first wait: a deep copy of the elements, the
  // folder and the centre of the frame. What follows a wait works on these locals alone, so it
  // neither sees a changed selection nor needs the view to be alive.
  const LassoDrawObject copies = _selectionCopies().deepCopy();
  if (copies.isEmpty()) co_return;
  // Pictures are read from the study set's folder only.
  const auto pictureBytes = [folder = _studySetFolder.value_or(QString())](const TextOrPictureInfo& record) {
    std::optional<QByteArray> bytes;
    if (record.type != EDrawType::picture || folder.isEmpty()) return bytes;
    if (const auto path = record.resolvePicturePath(folder)) {
      QFile file(*path);
      if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    }
    return bytes;
  };
  const std::optional<QPointF> frameCentre =
      _interaction._selectionBounds ? std::optional<QPointF>(_interaction._selectionBounds->center()) : std::nullopt;
  const bool noStrokes = copies.drawPaths.empty();
  const bool noObjects = copies.textOrPictures.empty();
  const bool noTapes = copies.tapes.empty();
  const bool noGlyphs = copies.glyphs.empty();
  // A single object has its own payload without offsets, since there is no arrangement of several
  // elements to keep.
  if (copies.textOrPictures.size() == 1 && noStrokes && noTapes && noGlyphs) {
    const TextOrPictureInfo record = copies.textOrPictures.front()->textOrPictureInfo;
    if (record.type != EDrawType::picture) {
      QString text;
      for (const StyledCharacter& character : record.combineChars) text += character.char_;
      // An empty text box skips the system text but is still put on the application's clipboard as
      // an object.
      if (!text.isEmpty()) co_await Clipboard::writeSystemTextAsync(text);
      co_await Clipboard::setObjectPayloadAsync(InfiniteCanvasPasteHelper::buildDrawObjectPayload(record), std::nullopt,
                                                text);
      co_return;
    }
    const std::optional<QByteArray> bytes = pictureBytes(record);
    if (bytes) co_await Clipboard::writeSystemImageAsync(*bytes);
    co_await Clipboard::setObjectPayloadAsync(InfiniteCanvasPasteHelper::buildDrawObjectPayload(record, bytes), bytes);
    co_return;
  }
  // The selection is not empty, so with the other three kinds absent it consists of strokes only.
  if (noObjects && noTapes && noGlyphs) {
    std::vector<QPointF> centres;
    for (const auto& stroke : copies.drawPaths) centres.push_back(ClipboardPayloadFactory::centreOf(*stroke));
    // The centre of the selection frame is preferred; the mean of the stroke centres serves only
    // when there is no frame.
    const QPointF anchor = frameCentre.value_or(meanOf(centres));
    std::vector<DrawPath> strokes;
    ClipboardOffsets offsets;
    for (std::size_t i = 0; i < copies.drawPaths.size(); ++i) {
      strokes.push_back(*copies.drawPaths[i]);
      // Strokes and offsets run in parallel, one offset per stroke, so both must be filled in the
      // same order. With centres (10, 10) and (30, 10) and the anchor at (20, 10) the offsets are
      // (-10, 0) and (10, 0), which keep the arrangement independent of where it was copied.
      offsets.push_back(centres[i] - anchor);
    }
    co_await Clipboard::setObjectPayloadAsync(std::make_shared<ClipboardDrawPathPayload>(strokes, offsets));
    co_return;
  }
  // Tapes alone follow the same scheme as strokes alone, measured from their midpoints.
  if (noStrokes && noObjects && noGlyphs) {
    std::vector<QPointF> centres;
    for (const Tape& tape : copies.tapes) centres.push_back(tapeMidpoint(tape));
    const QPointF anchor = frameCentre.value_or(meanOf(centres));
    ClipboardOffsets offsets;
    for (QPointF centre : centres) offsets.push_back(centre - anchor);
    co_await Clipboard::setObjectPayloadAsync(std::make_shared<ClipboardTapePayload>(copies.tapes, offsets));
    co_return;
  }
  ClipboardPayloadFactory::PictureBytes bytes;
  // One entry per object, with an empty one for a text box or an unreadable picture, so that
  // position i here still belongs to object i. Skipping the empty ones would attach pictures to
  // the wrong records.
  for (const auto& object : copies.textOrPictures) bytes.push_back(pictureBytes(object->textOrPictureInfo));
  co_await Clipboard::setObjectPayloadAsync(ClipboardPayloadFactory::buildCanvasSelectionPayload(
      frameCentre.value_or(_resolveMixedSelectionCenter()), bytes, copies.objectRecords(), copies.drawPaths,
      copies.glyphs, copies.tapes));
}

// One undo step; what was never saved of the working copies is dropped,
// so an undo brings the elements back as they were last stored.
QCoro::Task<void> InfiniteCanvasView::_deleteCurrentSelectionAsync() {
  QPointer<InfiniteCanvasView> self(this);
  const auto& s = _interaction;
  if (!s.hasSelectedElements() || !_commandManager) co_return;
  // Strokes, tapes and glyphs each go into one command for all their ids, while every picture or
  // text box gets a command of its own. They run as one group, so a mixed selection is not split
  // over several undo steps.
  CommandGroup group;
  if (!s._tempSelectedPaths.empty()) {
    QStringList ids;
    for (const auto& stroke : s._tempSelectedPaths) ids << stroke->id;
    group.push_back(std::make_shared<CommandDeleteDrawPath>(_params.filePathName, ids));
  }
  for (const auto& object : s.tempSelectedObjects)
    group.push_back(std::make_shared<CommandDeletePictureOrText>(_params.filePathName, object->textOrPictureInfo.id));
  if (!s.tempSelectedTapes.empty()) {
    std::vector<TapeKey> keys;
    // The key takes the file path from the tape itself, unlike the other commands, which use the
    // path of the open canvas.
    for (const Tape& tape : s.tempSelectedTapes) keys.push_back({tape.filePathName, tape.id});
    group.push_back(std::make_shared<CommandDeleteTape>(std::move(keys)));
  }
  if (!s.tempSelectedGlyphs.empty()) {
    QStringList ids;
    for (const auto& glyph : s.tempSelectedGlyphs) ids << glyph.id;
    group.push_back(std::make_shared<CommandDeleteBeautifiedHandwritingGlyph>(_params.filePathName, ids));
  }
  // If the group fails, the selection and its unsaved changes stay in place.
  if (!co_await _commandManager->excuteAllActionAsync(std::move(group)) || !self) co_return;
  // The dirty flag and any kept failed save are dropped before the reset, so no pending change to
  // the deleted elements is left to be stored.
  _selectionDirty = false;
  _commandManager->discardFailedSelectionSave(this);
  _resetSelection();
}

// The history moved: what the selection shows may no longer exist.
void InfiniteCanvasView::_handleUndoRedo() {
  _hideSelectionToolbar();
  _hideExtractToolbar();
  // Any trace of an extract, whether selected, being dragged, pending or being edited, ends that
  // interaction. This comes before the return below because an extract can be active with no
  // element selected.
  if (_resolveSelectedCanvasExtract() || _extractDragRect || _pendingExtractRect || _editingExtractRect)
    _cancelExtractInteraction(true, false);
  if (!_interaction.hasSelectedElements()) return;
  // While a save is still running its record is left alone; only one left over from a finished
  // attempt is discarded.
  if (_commandManager && !_selectionSaveFuture) _commandManager->discardFailedSelectionSave(this);
  // The working copies date from before the history moved. Storing them now would write over what
  // undo or redo has just restored, so they are dropped unsaved.
  _selectionDirty = false;
  _resetSelection();
}

FloatingToolBar* InfiniteCanvasView::pasteToolbar() const { return _pasteToolbarOverlay.data(); }

bool InfiniteCanvasView::_supportsEmptyPasteToolbar(InfiniteCanvasToolType tool) {
  return tool == InfiniteCanvasToolType::autoExtract || tool == InfiniteCanvasToolType::text ||
         tool == InfiniteCanvasToolType::picture || tool == InfiniteCanvasToolType::lasso;
}

// A second tap on empty canvas closes an offer that is open.
QCoro::Task<void> InfiniteCanvasView::_showPasteToolbarIfNeededAsync(QPointF global, InfiniteCanvasToolType tool) {
  QPointer<InfiniteCanvasView> self(this);
  // A tool without a paste offer takes the same way out, so a bar left from another tool closes as
  // well.
  if (!_supportsEmptyPasteToolbar(tool) || _pasteToolbarOverlay) {
    _hidePasteToolbar();
    co_return;
  }
  const bool offered = co_await Clipboard::hasPasteContentAsync();
  // The clipboard is asked asynchronously; the view may be gone when the answer arrives.
  if (!self) co_return;
  if (offered)
    _showPasteToolbar(global, tool);
  else
    _hidePasteToolbar();
}

// Beside a text tap the offer keeps clear of the box the tap opened and of
// its style toolbar: above them, where the tap is, unless there is no room.
void InfiniteCanvasView::_showPasteToolbar(QPointF global, InfiniteCanvasToolType tool) {
  if (_params.pointerDispatcher) _params.pointerDispatcher->hideMindMapToolbar();
  _hideSelectionToolbar();
  _hidePasteToolbar();
  QPointer<InfiniteCanvasView> self(this);
  // A bare tap has no size, so a square of 5 by 5 around it serves as target: a tap at (100, 80)
  // gives a rectangle from (97.5, 77.5) to (102.5, 82.5).
  QRectF target(global - QPointF(2.5, 2.5), QSizeF(5, 5));
  FloatingToolBar::Geometry geometry;
  if (tool == InfiniteCanvasToolType::text && _textEditingOverlay) {
    // The footprint is in the editor's own coordinates and has to be mapped to the screen, where
    // the target of the bar is measured.
    const QRect shown = _textEditingOverlay->footprint();
    target = QRectF(_textEditingOverlay->mapToGlobal(shown.topLeft()), QSizeF(shown.size()));
    geometry.place = [](const QRectF& screen, const QRectF& around, QSizeF size) {
      return ToolBarHelper::calculateToolBarPos(screen, around, size, ToolBarHelper::arrowHeight, false);
    };
  }
  _pasteToolbarOverlay = new FloatingToolBar(
      *this, {pasteLabel}, target,
      [self, global](const QString&) {
        if (self) tk::detach(self->_pasteAtAsync(global), QStringLiteral("pasting on a canvas"));
      },
      std::move(geometry));
  _pasteToolbarOverlay->show();
  _pasteToolbarOverlay->raise();
}

void InfiniteCanvasView::_hidePasteToolbar() {
  if (_pasteToolbarOverlay) {
    _pasteToolbarOverlay->hide();
    _pasteToolbarOverlay->deleteLater();
  }
  // Cleared right away, since _showPasteToolbarIfNeededAsync takes a set pointer as an open offer
  // and would treat the next tap as the closing one.
  _pasteToolbarOverlay.clear();
}

QCoro::Task<void> InfiniteCanvasView::_pasteAtAsync(QPointF global) {
  QPointer<InfiniteCanvasView> self(this);
  _hidePasteToolbar();
  // Pasting takes the place of the box the tap opened; what was typed in it
  // is kept.
  if (_textEditingOverlay) _textEditingOverlay->close();
  // A point that cannot be mapped to the canvas ends the paste here, after the offer and the text
  // box have already been closed.
  const auto point = _globalToCanvas(global);
  if (!point) co_return;
  // The helper is created at the first paste and kept by the view for later ones.
  if (!_pasteHelper) _pasteHelper = std::make_unique<InfiniteCanvasPasteHelper>();
  // Repaints only if something was pasted and the view still exists; the test of self has to
  // follow the wait.
  if (co_await _pasteHelper->pasteAtCanvasPositionAsync(*point, _params.filePathName) && self) _repaint();
}
