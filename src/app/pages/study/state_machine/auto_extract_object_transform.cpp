/*
 * Passes the selection's toolbar requests and gesture states on to the extraction tool through two
 * callbacks, until forgetTool clears them.
 */
#include "pages/study/state_machine/auto_extract_object_transform.h"

AutoExtractObjectTransform::AutoExtractObjectTransform(ShowBar showBar, StateChanged stateChanged)
    : _showBar(std::move(showBar)), _stateChanged(std::move(stateChanged)) {}

void AutoExtractObjectTransform::forgetTool() {
  // Later follow-ups of the selection find empty callbacks and do nothing, instead of calling into
  // a tool that is gone.
  _showBar = nullptr;
  _stateChanged = nullptr;
}

void AutoExtractObjectTransform::showSelectionToolbarIfNeeded(QWidget* context, QPointF globalPoint,
                                                              const QString& filePathName,
                                                              PdfViewerController& controller) {
  if (context && selectedObjectCopy && _showBar) _showBar(context, globalPoint, filePathName, controller);
}

void AutoExtractObjectTransform::transformStateChanged() {
  if (_stateChanged) _stateChanged(transformState);
}
