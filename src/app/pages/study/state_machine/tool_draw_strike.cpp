/*
 * Treats a finished scribble as a request to delete the beautified glyphs it crosses. The stroke
 * is tested in its own coordinates first, then moved into document space and compared with each
 * visible glyph on its page. If at least one matches, the deletion runs detached and the live
 * stroke is dropped; otherwise the function returns false and the stroke stays.
 */
#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_layer_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_delete_beautified_handwriting_glyph.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/pdf_page_geometry.h"
#include "pages/study/state_machine/strike_delete_gesture.h"
#include "pages/study/state_machine/tool_draw.h"
#include "toolkit/async/detach.h"

#include <QDebug>

// The shape of the scribble is judged before any glyph is looked at, the
// size of each glyph before the crossing.
bool ToolDraw::_tryHandleStrikeDeleteGesture(PdfViewerController& viewer, ToolDrawViewport& record) {
  if (!record.tempPath || !_glyphController) return false;
  const DrawPath& stroke = *record.tempPath;
  const std::vector<QPointF> local = _positionsOf(*record.livePoints, QPointF());
  const std::vector<double> runs = strike_delete_gesture::collectHorizontalRuns(local);
  // Grown by half the width's number as it is, in millimetres.
  const double half = stroke.baseStrokeWidth / 2;
  // A box of 40 by 6 with a width of 1 grows by 0.5 on each side, to 41 by 7.
  const QRectF strikeBounds = record.livePoints->extent().box.adjusted(-half, -half, half, half);
  if (!strike_delete_gesture::isStrikeDeleteGesture(local.size(), strikeBounds, runs)) return false;
  const std::optional<QPointF> pageOrigin = pdf_page_geometry::pageOriginInDocument(viewer, int(stroke.pageNumber));
  if (!pageOrigin) return false;
  // With the page at 0, 800 and the stroke at 50, 60, a point at 5, 2 lands at 55, 862, the same
  // space as glyphRect below.
  const std::vector<QPointF> path =
      _positionsOf(*record.livePoints, *pageOrigin + QPointF(stroke.offsetXOfPage, stroke.offsetYOfPage));
  QStringList struck;
  for (const BeautifiedHandwritingGlyph& glyph : _glyphController->getDocumentGlyphs(stroke.filePathName)) {
    if (!glyph.isVisible || glyph.pageNumber != stroke.pageNumber || glyph.positionType != EPositionType::pdfPage)
      continue;
    if (_layerController && !_layerController->canHitTestLayer(glyph.layerId)) continue;
    // A glyph's offset marks its centre, so the rectangle starts half its size up and left: centre
    // 100, 50 and size 20 by 10 begin at 90, 45.
    const QPointF centre = *pageOrigin + QPointF(glyph.offsetX, glyph.offsetY);
    const QRectF glyphRect(centre - QPointF(glyph.width / 2, glyph.height / 2), QSizeF(glyph.width, glyph.height));
    if (strike_delete_gesture::strikeGestureMatchesGlyphSize(glyphRect, runs, strikeBounds) &&
        strike_delete_gesture::isGlyphIntersectStrikePath(glyphRect, path, glyph.radian))
      struck << glyph.id;
  }
  if (struck.isEmpty()) return false;
  tk::detach(_deleteStruckGlyphsAsync(stroke.filePathName, struck, record.context),
             QStringLiteral("deleting struck glyphs"));
  // stroke refers into tempPath, so the drop must come after its last use.
  record.dropLiveStroke();
  return true;
}

// One undo step; a failure leaves the glyphs and says so, the scribble
// being gone either way.
QCoro::Task<void> ToolDraw::_deleteStruckGlyphsAsync(QString filePathName, QStringList glyphIds,
                                                     QPointer<QWidget> context) {
  // Keeps the tool alive across the await. The file name and ids are held by value because the
  // stroke is gone by then.
  const auto self = shared_from_this();
  bool deleted = false;
  try {
    deleted = _commandManager && co_await _commandManager->excuteAllActionAsync(
                                     {std::make_shared<CommandDeleteBeautifiedHandwritingGlyph>(filePathName, glyphIds)});
  } catch (const std::exception& error) {
    qWarning().noquote() << "[ToolDraw] deleting struck glyphs failed:" << error.what();
  }
  // A missing command manager, a refused command and an exception all end here. The widget may
  // have been destroyed, in which case the notice gets a null pointer.
  if (!deleted && showNotice) showNotice(context.data(), strikeDeleteFailedMessage);
}
