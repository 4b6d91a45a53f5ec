/*
 * Compares two settings records field by field to tell whether the viewer has to reload.
 */
#include "folira/widgets/pdf_viewer_params.h"

bool PdfViewerParams::doChangesRequireReload(const PdfViewerParams* previous) const {
  if (!previous) return true;
  // Fields missing from this list, such as minScale or the callbacks held as plain std::function,
  // never cause a reload by themselves.
  return pageMargin != previous->pageMargin || backgroundColor != previous->backgroundColor ||
         invertPdfPageColors != previous->invertPdfPageColors || darkMode != previous->darkMode ||
         maxScale != previous->maxScale || boundaryMargin != previous->boundaryMargin ||
         textSelectionEnabled != previous->textSelectionEnabled || pageShadow != previous->pageShadow ||
         panGestureGate != previous->panGestureGate || scaleEnabled != previous->scaleEnabled ||
         linkHandlerParams != previous->linkHandlerParams;
}
