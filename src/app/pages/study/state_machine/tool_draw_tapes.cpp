/*
 * Cuts tapes with the eraser and works out which tapes to show while the cuts are not yet stored.
 * Each viewport record collects tapes to delete and pieces to add; _tapesShown lays these, and
 * those of erases in flight, over the controller's list. The eraser reads that combined view too,
 * so a later pass can cut pieces of an earlier one. The remaining code finds and toggles a tape
 * under a click and manages the lasso tool that holds tape selections.
 */
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/tape_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/state_machine/pdf_page_geometry.h"
#include "pages/study/state_machine/pdf_tape_hit.h"
#include "pages/study/state_machine/tape_eraser_cut.h"
#include "pages/study/state_machine/tool_draw.h"
#include "pages/study/state_machine/tool_lasso.h"
#include "utils/stroke_bounds.h"

#include <QUuid>

#include <algorithm>
#include <set>

namespace {

bool holdsId(const std::vector<Tape>& tapes, const QString& id) {
  return std::any_of(tapes.begin(), tapes.end(), [&](const Tape& tape) { return tape.id == id; });
}

}  // namespace

// Like strokes, a cut tape leaves the page for the gesture and its pieces
// take its place; a piece cut again was never stored and just goes.
bool ToolDraw::_handlePdfTapeErasering(QPointF point, PdfViewerController& viewer, ToolDrawViewport& record) {
  if (!_tapeController) return false;
  const EraserSetting& setting = _drawController->eraserSetting;
  // If tape erasing is off, cuts pending in this record are discarded and the tapes they replaced
  // show again. True is returned only if something was there to discard.
  if (!setting.eraseTape.value()) {
    const bool dropped = record.hasPendingTapes();
    record.deleteTapes.clear();
    record.addTapes.clear();
    return dropped;
  }
  const double radius = _eraserRadius();
  const bool whole = setting.eraserMode.value() == EraserMode::whole;
  bool changed = false;
  // The list is a copy, so addTapes can change inside the loop, and pieces made in this pass are
  // not cut again until the next one.
  for (const Tape& tape : _tapesShown(record.filePathName, std::nullopt)) {
    if (_layerController && !_layerController->isLayerVisible(tape.layerId)) continue;
    auto pieces = _splitPdfTapeByEraser(point, viewer, tape, radius, whole);
    // The lock check comes after the split, so it is made only for a tape the eraser really
    // touched.
    if (!pieces || _skipsLockedLayer(tape.layerId, record)) continue;
    // Cutting A into B and C gives deletions {A} and additions {B, C}. Cutting B into D then
    // removes B from the additions and leaves {C, D}, with the deletions still {A}. The id check
    // keeps a stored tape from being listed twice.
    if (std::erase_if(record.addTapes, [&](const Tape& piece) { return piece.id == tape.id; }) == 0 &&
        !holdsId(record.deleteTapes, tape.id))
      record.deleteTapes.push_back(tape);
    record.addTapes.insert(record.addTapes.end(), pieces->begin(), pieces->end());
    changed = true;
  }
  return changed;
}

// An empty optional means the tape was not touched, while an empty vector means it was erased with
// nothing left. The caller must keep the two apart.
std::optional<std::vector<Tape>> ToolDraw::_splitPdfTapeByEraser(QPointF point, PdfViewerController& viewer,
                                                                 const Tape& tape, double radius, bool whole) const {
  if (tape.coordinateSpace != EPositionType::pdfPage) return std::nullopt;
  const std::optional<QPointF> origin = pdf_page_geometry::pageOriginInDocument(viewer, int(tape.pageNumber));
  if (!origin) return std::nullopt;
  // The cut is made in document space, like the eraser point, and the pieces are moved back by the
  // same origin. With the page at y 800, a start at y 50 is cut as 850 and stored as 50 again.
  const tape_eraser_cut::Segment band{*origin + tape.start, *origin + tape.end};
  const double width = tape.width * pointsPerMillimetre;
  const auto parts = whole ? tape_eraser_cut::eraseWholeSegment(band, point, radius, width)
                           : tape_eraser_cut::splitSegment(band, point, radius, width);
  // A single part equal to the input is the sign of a miss. Without this test, each pass would
  // replace untouched tapes with copies under new ids.
  if (parts.size() == 1 && parts.front() == band) return std::nullopt;
  std::vector<Tape> pieces;
  const QDateTime now = QDateTime::currentDateTime();
  for (const tape_eraser_cut::Segment& part : parts)
    pieces.push_back(tape.copyWith({.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                    .start = part.start - *origin,
                                    .end = part.end - *origin,
                                    .creationTime = now,
                                    .lastUpdateTime = now}));
  return pieces;
}

// Stored tapes minus the removed ids, followed by the added pieces. onlyViewport narrows just the
// pending cuts of the records; erases in flight count in either case.
std::vector<Tape> ToolDraw::_tapesShown(const QString& filePathName, std::optional<int> onlyViewport) const {
  if (!_tapeController) return {};
  std::set<QString> removed;
  std::vector<Tape> added;
  const auto take = [&](const std::vector<Tape>& deleted, const std::vector<Tape>& pieces) {
    for (const Tape& tape : deleted)
      if (tape.filePathName == filePathName) removed.insert(tape.id);
    for (const Tape& piece : pieces)
      if (piece.filePathName == filePathName) added.push_back(piece);
  };
  for (const EraseInFlight& erase : _erasesInFlight) take(erase.deletedTapes, erase.addedTapes);
  for (const auto& [index, record] : _viewports)
    if (!onlyViewport || index == *onlyViewport) take(record->deleteTapes, record->addTapes);
  std::vector<Tape> shown;
  for (Tape& tape : _tapeController->getDocumentTapes(filePathName))
    if (!removed.contains(tape.id)) shown.push_back(std::move(tape));
  shown.insert(shown.end(), added.begin(), added.end());
  return shown;
}

// On false the caller's tapes are left untouched. On true they have been replaced, possibly by an
// empty list if the page's tapes were all erased.
bool ToolDraw::previewTapesForPage(const QString& filePathName, qint64 pageNumber, int viewportIndex,
                                   std::vector<Tape>& tapes) const {
  const ToolDrawViewport* record = viewportRecord(viewportIndex);
  const bool inFlight = std::any_of(_erasesInFlight.begin(), _erasesInFlight.end(), [&](const EraseInFlight& erase) {
    return erase.filePathName == filePathName && (!erase.deletedTapes.empty() || !erase.addedTapes.empty());
  });
  if (!inFlight && !(record && record->hasPendingTapes())) return false;
  tapes.clear();
  for (Tape& tape : _tapesShown(filePathName, viewportIndex))
    if (tape.pageNumber == pageNumber) tapes.push_back(std::move(tape));
  return true;
}

std::optional<Tape> ToolDraw::_getPdfTapeAtClick(const QString& filePathName, QPointF global,
                                                 PdfViewerController& viewer) {
  if (!_tapeController) return std::nullopt;
  const auto page = pdf_page_geometry::pageUnderGlobal(viewer, global);
  if (!page) return std::nullopt;
  return pdf_tape_hit::tapeAt(*_tapeController, _layerController.get(), filePathName, page->pageNumber, page->point);
}

// Not an undoable edit: the cover state is stored directly.
QCoro::Task<void> ToolDraw::_togglePdfTapeVisualAsync(Tape tape) {
  // Keeps the tool alive until the stored state has changed. The repaint follows the await, and
  // covers each viewport showing the same document.
  const auto self = shared_from_this();
  co_await _tapeController->setTageVisualAsync({tape.filePathName, tape.id}, !tape.isVisual);
  for (const auto& [index, record] : _viewports)
    if (record->filePathName == tape.filePathName) _repaintViewer(*record);
}

// Made on first use, with entry called once before the tool is handed out.
ToolLasso& ToolDraw::_ensureTapeSelectionTool() {
  if (!_tapeSelectionTool) {
    _tapeSelectionTool = std::make_shared<ToolLasso>();
    _tapeSelectionTool->entry();
  }
  return *_tapeSelectionTool;
}

// True also guarantees that _tapeSelectionTool exists, which pointerDown, pointerMove and the
// clearing below rely on when they use it unchecked.
bool ToolDraw::_hasTapeSelectionForViewport(int viewportIndex) const {
  return _tapeSelectionTool && _tapeSelectionTool->hasSelectedTapeForViewport(viewportIndex);
}

bool ToolDraw::_hasTapeSelectionForAnyViewport() const {
  return std::any_of(_viewports.begin(), _viewports.end(),
                     [this](const auto& entry) { return _hasTapeSelectionForViewport(entry.first); });
}

void ToolDraw::_clearTapeSelectionsForCurrentDocuments() {
  for (const auto& [index, record] : _viewports) {
    if (!_hasTapeSelectionForViewport(index)) continue;
    // A record may have no viewer to give, and its selection is then left as it is.
    if (PdfViewerController* viewer = _viewerOf(*record)) _tapeSelectionTool->clearSelectionState(*viewer, index);
  }
}
