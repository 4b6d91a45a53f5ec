/*
 * Changes the stroke width and colour of a lasso selection through a floating panel. Starting
 * stores any pending move, then keeps a deep copy of the selection as a snapshot. Each change is
 * written straight into the selected items and shown at once, but goes to storage only on
 * confirming; cancelling puts the snapshot back. While a confirmation is saving, its flag turns
 * away slot taps, cancelling and a second confirmation. The viewport's data is looked up again
 * after each wait, since it may have gone in the meantime.
 */
#include "pages/study/state_machine/tool_lasso.h"

#include "controllers/draw_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/lasso_style_color_dialog.h"
#include "pages/study/state_machine/lasso_style_panel.h"
#include "toolkit/async/detach.h"
#include "toolkit/ui/overlay_host.h"

#include <QCoroFuture>

#include <algorithm>

LassoStylePanel* ToolLasso::stylePanel() const { return _stylePanelEntry.data(); }

LassoStyleColorDialog* ToolLasso::styleColorDialog() const { return _styleColorPickerEntry.data(); }

// Compares just strokes and glyphs, the two kinds that the panel's actions change. Without a
// snapshot there is nothing to compare, and the result is false.
bool ToolLasso::_hasStyleChanged(const LassoToolData& data) {
  const LassoStyleEdit& edit = data.style;
  return edit.snapshot && (LassoStyleEdit::hasDrawPathStyleChanged(data.selection.drawPaths, edit.snapshot->drawPaths) ||
                           LassoStyleEdit::hasGlyphStyleChanged(data.selection.glyphs, edit.snapshot->glyphs));
}

QCoro::Task<bool> ToolLasso::startStyleEditingAsync(QPointer<QWidget> context, PdfViewerController& controller,
                                                    int viewportIndex) {
  // Holds the tool alive while the coroutine is suspended.
  auto self = shared_from_this();
  LassoToolData* data = _data(viewportIndex);
  // An earlier unsaved change is stored first, so the snapshot starts from the stored state and
  // cancelling can't undo that change. A failed save stops the restyle from starting.
  if (!data || !co_await _saveDirtySelection(data)) co_return false;
  data = _data(viewportIndex);
  if (!data || !context) co_return false;
  if (!LassoStyleEdit::canStyle(data->selection) || !_ensureSelectedObjectsEditable(*data)) co_return false;
  const PathSetting& pen = _drawController->penSetting;
  LassoStyleEdit edit;
  // Strokes are edited in place through their pointers, so a shallow copy would change along with
  // them and leave nothing to restore.
  edit.snapshot = data->selection.deepCopy();
  edit.sharedStrokeWidth = LassoStyleEdit::resolveSharedStrokeWidth(data->selection.drawPaths);
  // When the strokes have no shared width, the pen's current width is the starting value.
  edit.strokeWidth = edit.sharedStrokeWidth.value_or(pen.strokeWidth.value());
  edit.paletteColors = pen.paletteColors.value();
  if (const auto shared = LassoStyleEdit::resolveSharedSelectionColor(data->selection)) {
    // The selection's own colour shows first, in this panel only.
    if (edit.paletteColors->empty()) edit.paletteColors->push_back(*shared);
    edit.paletteColors->front() = *shared;
    edit.selectedColorIndex = 0;
  }
  data->style = std::move(edit);
  _hideToolbar();
  _showStylePanel(context, controller, viewportIndex);
  _repaint(controller);
  co_return true;
}

void ToolLasso::_showStylePanel(QWidget* context, PdfViewerController& controller, int viewportIndex) {
  LassoToolData* data = _data(viewportIndex);
  if (!data) return;
  // An edit must not run on without a panel to end it, so it is cancelled here.
  if (!context) {
    cancelStyleEditing(controller, viewportIndex);
    return;
  }
  // A panel already open for this viewport is reused and only rebuilt; one belonging to another
  // viewport is closed first.
  if (!_stylePanelEntry || _stylePanelViewport != viewportIndex) {
    _hideStylePanel();
    std::weak_ptr<ToolLasso> weak = shared_from_this();
    PdfViewerController* viewer = &controller;
    // Wraps each action so that it holds the tool weakly: the panel doesn't keep the tool alive,
    // and an action arriving after the tool is gone does nothing.
    const auto withSelf = [weak](auto act) {
      return [weak, act](auto... arguments) {
        if (const auto self = weak.lock()) act(*self, arguments...);
      };
    };
    LassoStylePanel::Actions actions{
        .strokeWidthChanged = withSelf([viewer, viewportIndex](ToolLasso& self, double width) {
          self.applySelectionStrokeWidth(viewportIndex, *viewer, width);
        }),
        .slotTapped = withSelf([viewer, viewportIndex](ToolLasso& self, int slot) {
          tk::detach(self.tapStyleColorSlotAsync(viewportIndex, *viewer, slot), QStringLiteral("choosing a colour"));
        }),
        .cancel = withSelf([viewer, viewportIndex](ToolLasso& self) { self.cancelStyleEditing(*viewer, viewportIndex); }),
        .confirm = withSelf([viewer, viewportIndex](ToolLasso& self) {
          tk::detach(self.confirmStyleEditingAsync(*viewer, viewportIndex), QStringLiteral("storing a restyle"));
        }),
        .pressedOutside = withSelf([viewer, viewportIndex](ToolLasso& self) {
          // Pressing outside the panel stores the edit, just as the confirm action does, instead
          // of dropping it.
          tk::detach(self.confirmStyleEditingAsync(*viewer, viewportIndex), QStringLiteral("storing a restyle"));
        }),
        .moved = withSelf([viewportIndex](ToolLasso& self, QPointF position) {
          if (LassoToolData* data = self._data(viewportIndex)) {
            // The position is kept in the edit, so later rebuilds leave the panel where it was
            // moved.
            data->style.panelPosition = position;
            self._rebuildStylePanel(*data);
          }
        }),
    };
    _stylePanelEntry = new LassoStylePanel(*context, std::move(actions));
    _stylePanelViewport = viewportIndex;
  }
  _rebuildStylePanel(*data);
}

// Compares addresses to make sure the data belongs to the viewport that shows the panel; a refresh
// for another viewport leaves the panel alone.
void ToolLasso::_rebuildStylePanel(const LassoToolData& data) {
  if (!_stylePanelEntry || _data(_stylePanelViewport) != &data) return;
  const LassoStyleEdit& edit = data.style;
  const PathSetting& pen = _drawController->penSetting;
  _stylePanelEntry->rebuild({
      .strokeWidth = edit.strokeWidth.value_or(edit.sharedStrokeWidth.value_or(pen.strokeWidth.value())),
      .widthEditable = !data.selection.drawPaths.empty(),
      .slots = edit.paletteColors.value_or(pen.paletteColors.value()),
      .chosen = edit.selectedColorIndex,
      .position = edit.panelPosition,
      .busy = edit.confirming,
  });
}

// The picker is closed before the panel it was opened from. Deletion is deferred because this can
// run from one of the panel's own actions, while clearing the pointer makes stylePanel() return
// null at once.
void ToolLasso::_hideStylePanel() {
  _hideStyleColorPicker();
  if (_stylePanelEntry) {
    _stylePanelEntry->hide();
    _stylePanelEntry->deleteLater();
  }
  _stylePanelEntry.clear();
  _stylePanelViewport = -1;
}

// Shared last step of every change. The bounds come first because stroke width is part of the
// frame's padding.
void ToolLasso::_refreshStyledSelection(PdfViewerController& controller, LassoToolData& data) {
  _updateSelectionBounds(controller, data);
  data.takeStartSnapshot();
  _rebuildStylePanel(data);
  _repaint(controller);
}

void ToolLasso::applySelectionStrokeWidth(int viewportIndex, PdfViewerController& controller, double width) {
  LassoToolData* data = _data(viewportIndex);
  if (!data || !data->style.isRunning()) return;
  const QDateTime now = QDateTime::currentDateTime();
  // Writes through the pointer, so the selection keeps the same stroke objects. One time for the
  // whole change gives all strokes an equal update time.
  for (auto& stroke : data->selection.drawPaths) *stroke = stroke->copyWith({.baseStrokeWidth = width, .lastUpdateTime = now});
  data->style.strokeWidth = width;
  _refreshStyledSelection(controller, *data);
}

// Recolours strokes and glyphs; texts, pictures and tapes in the same selection stay as they are.
void ToolLasso::applySelectionColor(int viewportIndex, QRgb color, PdfViewerController& controller) {
  LassoToolData* data = _data(viewportIndex);
  if (!data || !data->style.isRunning()) return;
  const QDateTime now = QDateTime::currentDateTime();
  for (auto& stroke : data->selection.drawPaths) *stroke = stroke->copyWith({.color = color, .lastUpdateTime = now});
  for (auto& glyph : data->selection.glyphs) glyph = glyph.copyWith({.color = color, .lastUpdateTime = now});
  LassoStyleEdit& edit = data->style;
  // The index is clamped into the palette: index 5 with three colours writes to slot 2.
  if (edit.paletteColors && !edit.paletteColors->empty() && edit.selectedColorIndex) {
    // A picked colour replaces the chosen slot's, in this panel only.
    (*edit.paletteColors)[std::clamp(*edit.selectedColorIndex, 0, int(edit.paletteColors->size()) - 1)] = color;
  }
  _refreshStyledSelection(controller, *data);
}

// The first tap on a slot applies its colour; a tap on the slot already chosen opens the picker.
// Slots outside the palette are ignored.
QCoro::Task<void> ToolLasso::tapStyleColorSlotAsync(int viewportIndex, PdfViewerController& controller, int slot) {
  LassoToolData* data = _data(viewportIndex);
  if (!data || !data->style.isRunning() || data->style.confirming) co_return;
  const PaletteColors slots = data->style.paletteColors.value_or(_drawController->penSetting.paletteColors.value());
  if (slot < 0 || slot >= int(slots.size())) co_return;
  QRgb color = slots[slot];
  if (data->style.selectedColorIndex == slot) {
    // A second tap on the chosen slot edits its colour.
    auto self = shared_from_this();
    const auto picked = co_await _showStyleColorPickerDialogAsync(QColor::fromRgba(color));
    // The edit may have ended while the picker was open, so a colour counts only if the edit is
    // still running.
    if (!picked || !(data = _data(viewportIndex)) || !data->style.isRunning()) co_return;
    // Handwriting has its own opacity: the colour itself stays opaque.
    color = picked->rgb();
  }
  // Must come before applySelectionColor, which writes the colour into the chosen slot. The other
  // way round, it would overwrite the slot chosen before.
  data->style.selectedColorIndex = slot;
  applySelectionColor(viewportIndex, color, controller);
}

// At most one picker is open: an earlier one is closed first. Without a panel there is no window
// or position to open it at, so the result is empty, the same as no choice.
QCoro::Task<std::optional<QColor>> ToolLasso::_showStyleColorPickerDialogAsync(QColor color) {
  _hideStyleColorPicker();
  if (!_stylePanelEntry) co_return std::nullopt;
  QWidget* window = _stylePanelEntry->window();
  auto* picker = new LassoStyleColorDialog(window, color, _stylePanelEntry->position());
  _styleColorPickerEntry = picker;
  tk::OverlayHost::coverWindow(*window, picker);
  // The future is taken out before the wait, so the picker itself isn't read again afterwards.
  const QFuture<std::optional<QColor>> result = picker->result();
  co_return co_await result;
}

void ToolLasso::_hideStyleColorPicker() {
  if (_styleColorPickerEntry) _styleColorPickerEntry->closeDialog();
  _styleColorPickerEntry.clear();
}

// Returns true when the edit is over, whether stored, unchanged or not running at all. False means
// that a save is already under way, failed, or that the viewport's data is missing.
QCoro::Task<bool> ToolLasso::confirmStyleEditingAsync(PdfViewerController& controller, int viewportIndex) {
  auto self = shared_from_this();
  LassoToolData* data = _data(viewportIndex);
  if (!data || data->style.confirming) co_return false;
  if (!data->style.isRunning()) {
    _hideStylePanel();
    co_return true;
  }
  // Set before the wait below, so that nothing else can change or cancel the edit while it is
  // being saved.
  data->style.confirming = true;
  _rebuildStylePanel(*data);
  if (_hasStyleChanged(*data)) {
    data->selectionDirty = true;
    const bool saved = co_await _saveDirtySelection(data);
    if (!(data = _data(viewportIndex))) co_return saved;
    if (!saved) {
      // The panel stays with the edit: confirming again retries.
      data->style.confirming = false;
      _rebuildStylePanel(*data);
      co_return false;
    }
  } else {
    // The values may have been set back to the snapshot after a failed save. Nothing is left to
    // store then, so the dirty flag and that failed save are dropped.
    data->selectionDirty = false;
    if (_commandManager) _commandManager->discardFailedSelectionSave(data);
  }
  _hideStylePanel();
  data->style = {};
  _refreshStyledSelection(controller, *data);
  co_return true;
}

void ToolLasso::cancelStyleEditing(PdfViewerController& controller, int viewportIndex) {
  LassoToolData* data = _data(viewportIndex);
  // The save under way works on the current values, so putting the snapshot back now would leave
  // the screen and the store apart.
  if (data && data->style.confirming) return;
  _hideStylePanel();
  if (data && data->style.snapshot) {
    data->selectionDirty = false;
    if (_commandManager) _commandManager->discardFailedSelectionSave(data);
    // The copy is made before the edit is reset, which destroys the snapshot.
    data->selection = data->style.snapshot->deepCopy();
    data->style = {};
    _refreshStyledSelection(controller, *data);
    return;
  }
  _repaint(controller);
}
