/*
 * Reduces the workspace's live tools to one value that can be compared with ==. A page tool of a
 * known class decides the kind; the canvases' tool decides only when there is no such page tool.
 * Only the draw kind carries a draw tool and possibly a pen-box pen, while the other kinds leave
 * both empty.
 */
#include "pages/study/shortcuts/study_detail_tool_snapshot.h"

#include "pages/study/state_machine/tool_add_picture.h"
#include "pages/study/state_machine/tool_add_tage.h"
#include "pages/study/state_machine/tool_add_text.h"
#include "pages/study/state_machine/tool_draw.h"
#include "pages/study/state_machine/tool_laser_pointer.h"
#include "pages/study/state_machine/tool_lasso.h"

#include <typeinfo>

namespace {

using Kind = StudyDetailToolSnapshot::Kind;
using Canvas = InfiniteCanvasToolType;

StudyDetailToolSnapshot of(Kind kind, Canvas canvas) { return {kind, std::nullopt, std::nullopt, canvas}; }

// The exact class, not a base class.
template <typename T>
bool is(const ToolBase& tool) {
  // The reference yields the object's dynamic type, so an instance of a subclass of T does not
  // match and goes on to the later checks.
  return typeid(tool) == typeid(T);
}

}  // namespace

std::optional<InfiniteCanvasToolType> canvasToolFromDrawTool(std::optional<DrawToolType> tool) {
  if (!tool) return std::nullopt;
  switch (*tool) {
    case DrawToolType::pen:
      return Canvas::pen;
    case DrawToolType::ballPointPen:
      return Canvas::ballPointPen;
    case DrawToolType::marker:
      return Canvas::marker;
    case DrawToolType::eraser:
      return Canvas::eraser;
    case DrawToolType::pencil:
      break;
  }
  return std::nullopt;
}

StudyDetailToolSnapshot StudyDetailToolSnapshot::capture(std::optional<InfiniteCanvasToolType> canvasTool,
                                                         DrawToolType drawTool, const std::shared_ptr<ToolBase>& pageTool,
                                                         std::optional<QString> penBoxPenId) {
  if (pageTool) {
    const ToolBase& tool = *pageTool;
    if (is<ToolLasso>(tool)) return of(Kind::lasso, Canvas::lasso);
    if (is<ToolLaserPointer>(tool)) return of(Kind::laserPointer, Canvas::laserPointer);
    if (is<ToolAddText>(tool)) return of(Kind::text, Canvas::text);
    if (is<ToolAddTage>(tool)) return of(Kind::tape, Canvas::tape);
    if (is<ToolAddPicture>(tool)) return of(Kind::picture, Canvas::picture);
    if (is<ToolDraw>(tool)) {
      // The canvases' own tool wins over the one derived from the draw tool. With no canvas tool
      // and a pencil as draw tool, the snapshot's canvasTool stays empty.
      return {Kind::draw, drawTool, std::move(penBoxPenId), canvasTool ? canvasTool : canvasToolFromDrawTool(drawTool)};
    }
  }
  // Reached without a page tool or with one of another class. Only text and picture are taken from
  // the canvas here: a canvas lasso gives the kind autoExtract with lasso kept as canvasTool.
  if (canvasTool == Canvas::text) return of(Kind::text, Canvas::text);
  if (canvasTool == Canvas::picture) return of(Kind::picture, Canvas::picture);
  return of(Kind::autoExtract, canvasTool.value_or(Canvas::autoExtract));
}

StudyDetailToolSnapshot StudyDetailToolSnapshot::eraser() {
  // Equals a captured eraser only if that capture had no pen-box pen and its canvas tool was the
  // eraser too.
  return {Kind::draw, DrawToolType::eraser, std::nullopt, Canvas::eraser};
}

StudyDetailToolSnapshot StudyDetailToolSnapshot::tape() { return of(Kind::tape, Canvas::tape); }

StudyDetailToolSnapshot StudyDetailToolSnapshot::lasso() { return of(Kind::lasso, Canvas::lasso); }
