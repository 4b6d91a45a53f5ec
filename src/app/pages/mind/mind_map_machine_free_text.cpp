/*
 * Opens an overlay editor on a free text of the map and stores or discards what was typed when it
 * closes. _openMindMapFreeTextEditor marks the text as being edited, remembers its rect and
 * characters, and places the overlay over it. The overlay's close callback leads to
 * _finishMindMapFreeTextEditingAsync, which reads the result, takes the editor down through
 * _hideFreeTextEditor, and then runs a command to delete or change the text. Only one editor is
 * open at a time, and freeTextRevision is raised whenever a text enters or leaves editing.
 */
#include "controllers/infinite_canvas_controller.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/text_style_preference_controller.h"
#include "folira/canvas_text_editor/text_editor_controller.h"
#include "models/mind_node.h"
#include "pages/command/command_manager.h"
#include "pages/mind/mind_map_machine.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "toolkit/async/detach.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Free texts keep their font sizes in map millimetres; the preferences keep
// points.
double pointsToMillimetres(double points) { return points * MindNodeSize::point; }
double millimetresToPoints(double millimetres) { return millimetres / MindNodeSize::point; }

// Width or height differences up to this much do not count as an edit.
constexpr double sizeTolerance = 0.01;

}  // namespace

TextEditorOverlay* MindMapMachine::freeTextEditor() const { return _freeTextEditorEntry.data(); }

// The preferred style with its font size converted to the unit of the map. A style without a font
// size is passed on without one.
TextStyle MindMapMachine::_mindMapFreeTextStyle() {
  TextStyle style = TextStylePreferenceController::ensureRegistered()->preferredStyle();
  if (style.fontSize) style.fontSize = pointsToMillimetres(*style.fontSize);
  return style;
}

// Whitespace alone counts as empty, so a text holding only blanks or line breaks is deleted when
// its editor closes.
bool MindMapMachine::_isMindMapFreeTextEffectivelyEmpty(const StyledCharacterList& characters) {
  QString text;
  for (const StyledCharacter& character : characters) text += character.char_;
  return text.trimmed().isEmpty();
}

void MindMapMachine::_openMindMapFreeTextEditor(QWidget* context, const std::shared_ptr<MindMapFreeText>& freeText,
                                                QPointF tapOffset) {
  _hideToolbar();
  // Must come before the lines below: it clears isEditing on all texts and resets the two start
  // values that are set next.
  _hideFreeTextEditor();
  if (!context) return;
  controller->selectFreeText(freeText->id);
  freeText->isEditing = true;
  _raiseFreeTextLayer();
  _freeTextEditStartRect = freeText->rect();
  _freeTextEditStartCharacters = freeText->styledText;
  const auto editor = std::make_shared<TextEditorController>(_mindMapFreeTextStyle());
  _freeTextEditorController = editor;
  const QTransform& view = controller->transformationController.value();
  const double zoom = InfiniteCanvasController::zoomOf(view);
  const QPointF topLeft = context->mapToGlobal(view.map(freeText->rect().topLeft()));
  QPointer<QWidget> host(context);
  const auto preferences = TextStylePreferenceController::ensureRegistered();
  // The tap offset is in map units and is scaled to the screen: at zoom 2 an offset of (10, 4)
  // becomes (20, 8).
  _freeTextEditorEntry = new TextEditorOverlay(
      *context, editor,
      {.topLeft = topLeft,
       .characters = freeText->styledText,
       .size = freeText->rect().size(),
       .zoom = zoom,
       .initialLocalPos = tapOffset * zoom,
       .onClose =
           [this, host, freeText, weakEditor = std::weak_ptr(editor)] {
             // A close reported by an editor that has since been replaced is ignored, so it cannot
             // end the newer one. The weak pointer allows the comparison without keeping the old
             // controller alive.
             if (weakEditor.lock() != _freeTextEditorController) return;
             tk::detach(_finishMindMapFreeTextEditingAsync(host, freeText),
                        QStringLiteral("storing a mind-map free text"));
           },
       .onStyleChosen =
           [preferences](const std::set<ExplicitTextStyleProperty>& properties, const TextStyle& style) {
             // The editor works in map units, so a chosen font size is converted back to points
             // for the preferences.
             preferences->applyExplicitChange(properties, millimetresToPoints, style);
           },
       .minResizeWidth = 1.0});
  _freeTextEditorEntry->show();
}

// Closed without storing: the text shows again as it is stored.
void MindMapMachine::_hideFreeTextEditor() {
  for (const auto& freeText : controller->freeTexts) {
    if (std::exchange(freeText->isEditing, false)) _raiseFreeTextLayer();
  }
  if (_freeTextEditorEntry) {
    _freeTextEditorEntry->hide();
    // Deleted later and not at once, because this can run inside the overlay's own close callback.
    _freeTextEditorEntry->deleteLater();
  }
  _freeTextEditorEntry.clear();
  const auto editor = std::exchange(_freeTextEditorController, nullptr);
  if (editor) editor->dispose();
  _freeTextEditStartRect.reset();
  _freeTextEditStartCharacters.reset();
}

void MindMapMachine::_raiseFreeTextLayer() {
  controller->freeTextRevision.set(controller->freeTextRevision.value() + 1);
}

// What the commands are handed is copied first: the machine may open
// another editor while they run.
QCoro::Task<> MindMapMachine::_finishMindMapFreeTextEditingAsync(QPointer<QWidget> context,
                                                                 std::shared_ptr<MindMapFreeText> freeText) {
  // Result and start values have to be read before _hideFreeTextEditor, which disposes the
  // controller and resets them.
  std::optional<StyledCharacterList> characters;
  std::optional<QSizeF> size;
  if (_freeTextEditorController) {
    characters = _freeTextEditorController->characters();
    size = _freeTextEditorController->editedSize();
  }
  const QRectF startRect = _freeTextEditStartRect.value_or(freeText->rect());
  const StyledCharacterList startCharacters = _freeTextEditStartCharacters.value_or(freeText->styledText);
  freeText->isEditing = false;
  _raiseFreeTextLayer();
  _hideFreeTextEditor();
  const auto maps = controller;
  const auto commands = commandManager;
  const auto notice = _notice;
  if (!characters || !size || _isMindMapFreeTextEffectivelyEmpty(*characters)) {
    maps->clearSelectedFreeText();
    co_await commands->commandDeleteMindMapFreeTextAsync(freeText);
    co_return;
  }
  // Editing changes only the size; the top left corner stays where it was when the editor opened.
  const QRectF edited(startRect.topLeft(), *size);
  const bool changed = *characters != startCharacters ||
                       std::abs(edited.width() - startRect.width()) > sizeTolerance ||
                       std::abs(edited.height() - startRect.height()) > sizeTolerance;
  // The machine may be gone once the command ends; only what was copied is
  // used after it.
  std::weak_ptr<int> alive = _alive;
  if (changed &&
      !co_await commands->commandSetMindMapFreeTextContentAsync(edited, *characters, startRect, startCharacters,
                                                                 freeText)) {
    notice(freeTextSaveFailedNotice);
  }
  // The text may have left the map while the command ran, and then there is nothing to select or
  // to show a toolbar for.
  const bool listed = std::find(maps->freeTexts.begin(), maps->freeTexts.end(), freeText) != maps->freeTexts.end();
  if (!listed) {
    maps->clearSelectedFreeText();
    co_return;
  }
  maps->selectFreeText(freeText->id);
  if (!context) co_return;
  // Waits for the next turn of the event loop. The timer is dropped if the widget is destroyed
  // first, and the alive token guards the use of this.
  QTimer::singleShot(0, context.data(), [this, alive, context] {
    if (alive.lock() && context) _showSelectingFreeTextToolbar(context);
  });
}
