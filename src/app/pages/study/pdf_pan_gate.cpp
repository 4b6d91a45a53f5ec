/*
 * Decides from the tool, draw mode and pointer kinds whether a gesture may pan.
 */
#include "pages/study/pdf_pan_gate.h"

bool PdfPanGate::allows(const std::set<PointerKind>& kinds, int pointerCount) const {
  if (pointerCount >= 2 || kinds.empty()) return true;
  const PointerKind kind = *kinds.begin();
  // In stylus mode every kind but stylus counts as a finger, even invertedStylus, so the tape case
  // has to exclude that one itself.
  const bool fingerInStylusMode = drawMode == DrawMode::stylus && kind != PointerKind::stylus;
  switch (tool) {
    case PageToolKind::lasso:
    case PageToolKind::laserPointer:
      return fingerInStylusMode;
    case PageToolKind::extraction:
      return !toolBlocksPan;
    case PageToolKind::pen:
      return penType == DrawToolType::pencil || fingerInStylusMode;
    case PageToolKind::tape:
      return fingerInStylusMode && kind != PointerKind::invertedStylus;
    case PageToolKind::singleObjectTransform:
    case PageToolKind::addText:
    case PageToolKind::addPicture:
    case PageToolKind::other:
      break;
  }
  return true;
}
