// Restyling the handwriting of a canvas selection: one width and one colour
// for its strokes and glyphs, shown live on the working copies, stored as
// one undo step on confirm and put back exactly on cancel.
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/state_machine/lasso_style_color_dialog.h"
#include "pages/study/state_machine/lasso_style_panel.h"
#include "toolkit/async/detach.h"
#include "toolkit/ui/overlay_host.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QPointer>

#include <algorithm>

// Runs one restyle of the selected strokes and glyphs as a session held in _styleEdit. Starting
// stores pending changes, takes a deep snapshot and opens the panel, whose callbacks write the new
// width or colour into the selection's working copies and redraw them at once. Confirming compares
// the copies with the snapshot and saves only a real difference, while cancelling puts a copy of
// the snapshot back. Both ends hide the panel and then empty the session, and the confirming flag
// keeps a second confirm or a cancel out while a save is running.
LassoStylePanel* InfiniteCanvasView::stylePanel() const { return _stylePanelOverlay.data(); }

bool InfiniteCanvasView::_canStyleCurrentSelection() const { return LassoStyleEdit::canStyle(_selectionCopies()); }

// Collects the layer of every selected stroke and glyph and stops at the first locked one, so one
// locked layer refuses the whole restyle and the user is notified once. Without a layer controller
// nothing counts as locked.
bool InfiniteCanvasView::_ensureStyleSelectionEditable() const {
  if (!_layerController) return true;
  std::vector<QString> layers;
  for (const auto& stroke : _interaction._tempSelectedPaths) layers.push_back(stroke->layerId);
  for (const auto& glyph : _interaction.tempSelectedGlyphs) layers.push_back(glyph.layerId);
  for (const QString& layer : layers) {
    if (!_layerController->isLayerLocked(layer)) continue;
    _layerController->notifyIfLockedCurrentLayer(_params.filePathName, layer);
    return false;
  }
  return true;
}

QCoro::Task<void> InfiniteCanvasView::_startStyleEditing() {
  QPointer<InfiniteCanvasView> self(this);
  // The save comes before the snapshot, so a move still pending is stored first and a later cancel
  // does not throw it away. After the wait self is tested before any member is read, because the
  // view may be gone.
  if (!co_await _saveDirtySelection() || !self || !_drawController) co_return;
  // Asked again after the wait, since the selection may have changed since the toolbar offered the
  // action.
  if (!_canStyleCurrentSelection() || !_ensureStyleSelectionEditable()) co_return;
  const PathSetting& pen = _pathSettingOf(DrawToolType::pen);
  LassoStyleEdit edit;
  edit.snapshot = _selectionCopies().deepCopy();
  edit.sharedStrokeWidth = LassoStyleEdit::resolveSharedStrokeWidth(_interaction._tempSelectedPaths);
  // Strokes without one common width start the panel at the pen's width; the strokes themselves
  // change only when the width is moved.
  edit.strokeWidth = edit.sharedStrokeWidth.value_or(pen.strokeWidth.value());
  edit.paletteColors = pen.paletteColors.value();
  if (const auto shared = LassoStyleEdit::resolveSharedSelectionColor(_selectionCopies())) {
    // The selection's own colour shows first, in this panel only.
    if (edit.paletteColors->empty()) edit.paletteColors->push_back(*shared);
    // The palette is the session's own copy, so replacing its first colour leaves the pen setting
    // alone. The push above gives an empty palette a first element, without which front() would be
    // undefined.
    edit.paletteColors->front() = *shared;
    edit.selectedColorIndex = 0;
  }
  _styleEdit = std::move(edit);
  _hideSelectionToolbar();
  _showStylePanel();
  _repaint();
}

void InfiniteCanvasView::_showStylePanel() {
  // Without a window there is nothing to show the panel on, so the session just begun is ended
  // here rather than left running with no way to confirm or cancel it.
  if (!window()) {
    _cancelStyleEditing();
    return;
  }
  if (!_stylePanelOverlay) {
    QPointer<InfiniteCanvasView> self(this);
    // Shared by the confirm button and a press outside the panel, so pressing elsewhere stores the
    // restyle instead of dropping it.
    const auto confirm = [self] {
      if (self) tk::detach(self->_confirmStyleEditingAsync(), QStringLiteral("storing a canvas restyle"));
    };
    LassoStylePanel::Actions actions{
        .strokeWidthChanged = [self](double width) {
          if (self) self->_applySelectionStrokeWidth(width);
        },
        .slotTapped = [self](int slot) {
          if (self) tk::detach(self->_tapStyleColorSlotAsync(slot), QStringLiteral("choosing a colour"));
        },
        .cancel = [self] {
          if (self) self->_cancelStyleEditing();
        },
        .confirm = confirm,
        .pressedOutside = confirm,
        .moved = [self](QPointF position) {
          if (!self) return;
          // The position is kept in the session because each rebuild passes it in again; otherwise
          // the next width or colour change would lose where the panel was dragged.
          self->_styleEdit.panelPosition = position;
          self->_rebuildStylePanel();
        },
    };
    _stylePanelOverlay = new LassoStylePanel(*this, std::move(actions));
  }
  _rebuildStylePanel();
}

void InfiniteCanvasView::_rebuildStylePanel() {
  if (!_stylePanelOverlay || !_drawController) return;
  const PathSetting& pen = _pathSettingOf(DrawToolType::pen);
  // Values the session does not hold fall back to the pen's. A selection of glyphs alone turns the
  // width control off, since only strokes carry a width.
  _stylePanelOverlay->rebuild({
      .strokeWidth = _styleEdit.strokeWidth.value_or(pen.strokeWidth.value()),
      .widthEditable = !_interaction._tempSelectedPaths.empty(),
      .slots = _styleEdit.paletteColors.value_or(pen.paletteColors.value()),
      .chosen = _styleEdit.selectedColorIndex,
      .position = _styleEdit.panelPosition,
      .busy = _styleEdit.confirming,
  });
}

void InfiniteCanvasView::_hideStylePanel() {
  _hideStyleColorPicker();
  if (_stylePanelOverlay) {
    _stylePanelOverlay->hide();
    _stylePanelOverlay->deleteLater();
  }
  // Cleared at once although deletion is deferred: the toolbar refresh and _showStylePanel both
  // read a set pointer as an open panel. Deletion waits because the call can come from one of the
  // panel's own callbacks.
  _stylePanelOverlay.clear();
}

void InfiniteCanvasView::_refreshStyledSelection() {
  _updateSelectionVisualState(true);
  _rebuildStylePanel();
  _repaint();
}

void InfiniteCanvasView::_applySelectionStrokeWidth(double width) {
  if (!_styleEdit.isRunning()) return;
  const QDateTime now = QDateTime::currentDateTime();
  // Each stroke is replaced by a changed copy, so whoever still shares the old object sees no
  // change. All strokes get the same time stamp.
  for (auto& stroke : _interaction._tempSelectedPaths)
    stroke = std::make_shared<DrawPath>(stroke->copyWith({.baseStrokeWidth = width, .lastUpdateTime = now}));
  _styleEdit.strokeWidth = width;
  _refreshStyledSelection();
}

void InfiniteCanvasView::_applySelectionColor(QRgb color) {
  if (!_styleEdit.isRunning()) return;
  const QDateTime now = QDateTime::currentDateTime();
  for (auto& stroke : _interaction._tempSelectedPaths)
    stroke = std::make_shared<DrawPath>(stroke->copyWith({.color = color, .lastUpdateTime = now}));
  for (auto& glyph : _interaction.tempSelectedGlyphs) glyph = glyph.copyWith({.color = color, .lastUpdateTime = now});
  auto& palette = _styleEdit.paletteColors;
  // The chosen slot takes the colour too, so the panel matches the strokes. The index is clamped
  // into the palette: with three colours, 5 becomes 2 and -1 becomes 0.
  if (palette && !palette->empty() && _styleEdit.selectedColorIndex)
    (*palette)[std::clamp(*_styleEdit.selectedColorIndex, 0, int(palette->size()) - 1)] = color;
  _refreshStyledSelection();
}

QCoro::Task<void> InfiniteCanvasView::_tapStyleColorSlotAsync(int slot) {
  QPointer<InfiniteCanvasView> self(this);
  if (!_styleEdit.isRunning() || _styleEdit.confirming || !_drawController) co_return;
  const PaletteColors slots = _styleEdit.paletteColors.value_or(_pathSettingOf(DrawToolType::pen).paletteColors.value());
  if (slot < 0 || slot >= int(slots.size())) co_return;
  QRgb color = slots[slot];
  // With no slot chosen yet the comparison is false, so a first tap applies the slot's colour
  // straight away.
  if (_styleEdit.selectedColorIndex == slot) {
    // A second tap on the chosen slot edits its colour.
    const auto picked = co_await _showStyleColorPickerDialogAsync(QColor::fromRgba(color));
    // The session may have been cancelled while the picker was open; its answer must then not
    // recolour the restored selection.
    if (!self || !picked || !_styleEdit.isRunning()) co_return;
    color = picked->rgb();
  }
  _styleEdit.selectedColorIndex = slot;
  _applySelectionColor(color);
}

QCoro::Task<std::optional<QColor>> InfiniteCanvasView::_showStyleColorPickerDialogAsync(QColor initial) {
  _hideStyleColorPicker();
  if (!_stylePanelOverlay) co_return std::nullopt;
  QWidget* host = _stylePanelOverlay->window();
  auto* picker = new LassoStyleColorDialog(host, initial, _stylePanelOverlay->position());
  _styleColorPickerOverlay = picker;
  tk::OverlayHost::coverWindow(*host, picker);
  // The future is held in the coroutine itself, so waiting on it does not go through the picker
  // pointer, which closing the picker clears.
  const QFuture<std::optional<QColor>> result = picker->result();
  co_return co_await result;
}

void InfiniteCanvasView::_hideStyleColorPicker() {
  if (_styleColorPickerOverlay) _styleColorPickerOverlay->closeDialog();
  _styleColorPickerOverlay.clear();
}

QCoro::Task<void> InfiniteCanvasView::_confirmStyleEditingAsync() {
  QPointer<InfiniteCanvasView> self(this);
  if (_styleEdit.confirming) co_return;
  if (!_styleEdit.isRunning()) {
    _hideStylePanel();
    co_return;
  }
  _styleEdit.confirming = true;
  _rebuildStylePanel();
  // Refers into the session's snapshot, so it may be used only until the first wait or the reset
  // of _styleEdit below.
  const LassoDrawObject& before = *_styleEdit.snapshot;
  const bool changed =
      LassoStyleEdit::hasDrawPathStyleChanged(_interaction._tempSelectedPaths, before.drawPaths) ||
      LassoStyleEdit::hasGlyphStyleChanged(_interaction.tempSelectedGlyphs, before.glyphs);
  if (changed) {
    // The live changes set no dirty flag themselves; it is raised here so that the common save
    // path picks up the restyled copies.
    _selectionDirty = true;
    const bool saved = co_await _saveDirtySelection();
    if (!self) co_return;
    if (!saved) {
      // The panel stays with the edit: confirming again retries.
      _styleEdit.confirming = false;
      _rebuildStylePanel();
      co_return;
    }
  } else {
    _selectionDirty = false;
    if (_commandManager) _commandManager->discardFailedSelectionSave(this);
  }
  _hideStylePanel();
  _styleEdit = {};
  _refreshTempSelection(true, true);
  _repaint();
}

void InfiniteCanvasView::_cancelStyleEditing(bool repaint) {
  // A running save owns the outcome; restoring the old copies under it would leave the screen and
  // the stored strokes apart.
  if (_styleEdit.confirming) return;
  _hideStylePanel();
  if (_styleEdit.snapshot) {
    _selectionDirty = false;
    if (_commandManager) _commandManager->discardFailedSelectionSave(this);
    // Restored before _styleEdit is emptied, which destroys the snapshot.
    const LassoDrawObject restored = _styleEdit.snapshot->deepCopy();
    _interaction._tempSelectedPaths = restored.drawPaths;
    _interaction.tempSelectedGlyphs = restored.glyphs;
    _updateSelectionVisualState(true);
    _refreshSelectionToolbarIfNeeded();
  }
  _styleEdit = {};
  if (repaint) _repaint();
}
