// The text box or picture selected with the extraction tool: the presses
// that move, resize or turn it, the taps that select it, and its viewport's
// state while it changes.
#include "pages/study/state_machine/auto_extract_object_transform.h"
#include "pages/study/state_machine/tool_auto_extract.h"

#include "models/text_or_picture_ex.h"
#include "folira/widgets/pdf_viewer_controller.h"

namespace {

// Connects the extraction tool with the helper that selects and transforms a single text box or
// picture. Presses, taps and injected selections are passed on to that helper, and its transform
// state is copied back into the tool state of one viewport. That viewport is remembered in
// _objectViewport, which each entry point sets before it hands the object or the press over, so
// that _followObjectState knows whose state to change.
std::optional<AutoExtractState> extractStateOf(SingleObjectTransformState state) {
  switch (state) {
    case SingleObjectTransformState::none: return AutoExtractState::none;
    case SingleObjectTransformState::draggingDrawObjectOrEditing: return AutoExtractState::draggingDrawObjectOrEditing;
    case SingleObjectTransformState::resizingDrawObject: return AutoExtractState::resizingDrawObject;
    case SingleObjectTransformState::textEditing: return AutoExtractState::textEditing;
  }
  // Reached when the value matches none of the cases; _followObjectState then leaves the
  // viewport's state as it was.
  return std::nullopt;
}

}  // namespace

std::shared_ptr<TextOrPictureEx> ToolAutoExtract::selectedDrawObject() const { return _objects->selectedObjectCopy; }

void ToolAutoExtract::_clearSelectedDrawObject(PdfViewerController* controller) {
  if (_objects->selectedObject) _objects->clearSelectedObject(controller);
}

// Finds the viewport by the address of its data, so a copy of the data would match nothing.
std::optional<int> ToolAutoExtract::_viewportOf(const ToolData& data) const {
  for (const auto& [viewport, held] : toolDataByViewport)
    if (held.get() == &data) return viewport;
  return std::nullopt;
}

void ToolAutoExtract::_followObjectState(SingleObjectTransformState state) {
  ToolData* data = toolData(_objectViewport);
  const auto followed = extractStateOf(state);
  if (data && followed) setCurrentState(*data, *followed, data->controller.get());
}

// Returns true when the object takes the press, and the caller's other handling of it should then
// stop. Without a selected object, or while its text is edited, the press is not passed on at all.
bool ToolAutoExtract::_startObjectGesture(QWidget* context, const DrawingPointerEvent& event,
                                          const StudySet& studySet, const QString& filePathName,
                                          PdfViewerController& controller, int viewportIndex, ToolData& data) {
  if (!_objects->selectedObject || _objects->transformState == SingleObjectTransformState::textEditing) return false;
  _objectViewport = viewportIndex;
  _objects->pointerDown(context, event, studySet, filePathName, controller, viewportIndex);
  // Read after pointerDown, since the helper decides there whether the press hit the object or one
  // of its handles.
  const SingleObjectTransformState state = _objects->transformState;
  if (state != SingleObjectTransformState::draggingDrawObjectOrEditing &&
      state != SingleObjectTransformState::resizingDrawObject)
    return false;
  _cancelTouchTimer(data);
  _toolBarControl->hideToolbar();
  _hideMagnifier();
  if (state == SingleObjectTransformState::draggingDrawObjectOrEditing) _clearTextSelection(controller);
  return true;
}

// A locked object counts as a miss. A miss also drops the current object selection, except when
// there is no object store or no selectable page box, where nothing is touched.
bool ToolAutoExtract::_isClickDrawObject(const StudySet& studySet, const QString& filePathName, QPointF global,
                                         PdfViewerController& controller, const ToolData& data) {
  if (!_objects->hasObjectStore() || controller.selectableRenderBoxes().empty()) return false;
  const auto object = _objects->getSingleObjectAtClick(global, controller, filePathName);
  if (!object || object->textOrPictureInfo.isLocked) {
    _clearSelectedDrawObject(&controller);
    return false;
  }
  // -1 stands for data that belongs to no known viewport.
  _objectViewport = _viewportOf(data).value_or(-1);
  _objects->selectObject(object, studySet, controller);
  _repaint(controller);
  return true;
}

void ToolAutoExtract::injectSingleSelection(const StudySet& studySet, int viewportIndex,
                                            PdfViewerController& controller, std::shared_ptr<TextOrPictureEx> object) {
  ToolData* data = toolData(viewportIndex);
  if (!data) return;
  // The viewport leaves whatever gesture state it was in before the new object arrives.
  setCurrentState(*data, AutoExtractState::none, &controller);
  _objectViewport = viewportIndex;
  _objects->injectSingleSelection(studySet, viewportIndex, controller, std::move(object));
}
