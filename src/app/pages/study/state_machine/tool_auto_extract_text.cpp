// Text selection across pages, its hand-over to the text bar, and the
// handle drags of a selected text extract.
#include "controllers/hyper_link_controller.h"
#include "controllers/pdf_card_controller.h"
#include "folira/pdfium/page_info.h"
#include "folira/widgets/pdf_text_render_box3.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/auto_extract_page_place.h"
#include "pages/study/state_machine/tool_auto_extract.h"
#include "toolkit/async/detach.h"

#include <algorithm>
#include <cmath>

namespace {

QPointF midpoint(QPointF a, QPointF b) { return (a + b) / 2; }

// Both limits count as inside.
bool within(double value, double low, double high) { return low <= value && value <= high; }

}  // namespace

// Keeps the order in which the controller yields its boxes. _finishTextSelection takes the first
// and last selected box as the two ends of the selection, and _dragTextHandle joins texts in this
// order, so both depend on it.
ToolAutoExtract::Boxes ToolAutoExtract::_boxesOf(const PdfViewerController& controller) {
  Boxes boxes;
  for (const auto& [pageNumber, box] : controller.selectableRenderBoxes())
    if (box) boxes.push_back(box);
  return boxes;
}

// Gives null when the point lies on no page, such as in the gap between two pages.
std::shared_ptr<PdfTextRenderBox3> ToolAutoExtract::_boxAt(const PdfViewerController& controller, QPointF global) {
  for (const auto& [pageNumber, box] : controller.selectableRenderBoxes())
    if (box && box->isOnRect(global)) return box;
  return nullptr;
}

std::shared_ptr<PdfTextRenderBox3> ToolAutoExtract::_boxOfPage(const PdfViewerController& controller,
                                                                int pageNumber) {
  for (const auto& [number, box] : controller.selectableRenderBoxes())
    if (box && box->pageNumber() == pageNumber) return box;
  return nullptr;
}

// Turns the selection's PDF rectangles into rectangles on the given page. A missing text becomes
// an empty string, and a missing first or last character leaves that field at its default.
TextExtractData ToolAutoExtract::_toTextExtractData(const SelectionInfo& info, const PageInfo& page) {
  TextExtractData data;
  data.text = info.text.value_or(QString());
  for (const PdfRect& rect : info.bounds) data.bounds.push_back(rect.toRect(page));
  for (const PdfRect& rect : info.charBounds) data.charBounds.push_back(rect.toRect(page));
  data.pageNumber = info.pageNumber;
  if (info.firstCharRect) data.firstCharRect = info.firstCharRect->toRect(page);
  if (info.lastCharRect) data.lastChartRect = info.lastCharRect->toRect(page);
  return data;
}

// Yields one piece for each page with selected text. A page that can't be found among the logical
// pages is left out, since its rectangles couldn't be converted.
std::vector<TextExtractData> ToolAutoExtract::_selectedTextExtractData(const PdfViewerController& controller) {
  std::vector<TextExtractData> pieces;
  const PdfPageLayout& layout = controller.layout();
  const PdfPageLayout::Pages pages = controller.logicalPages();
  for (const auto& box : _boxesOf(controller)) {
    const SelectionInfo info = box->selectionInfo();
    if (!info.text) continue;
    const auto page = AutoExtractPagePlace::of(layout, box->pageLayout()).pageIn(pages);
    if (page) pieces.push_back(_toTextExtractData(info, *page));
  }
  return pieces;
}

// ---- a fresh selection ----

void ToolAutoExtract::_extendTextSelection(const ToolData& data, QPointF global,
                                           const PdfViewerController& controller) {
  if (!data.pointerDownPosition) return;
  const QPointF down = *data.pointerDownPosition;
  // The page is looked up by the number noted at the press, not by position, so the drag still
  // knows its origin after the pointer has left that page.
  const auto pressed = _boxOfPage(controller, data.downPageNumber);
  if (!pressed) return;
  if (pressed->isOnRect(global)) {
    pressed->handleTextSelectStartAndEnd(down, global);
    return;
  }
  const auto found = _boxAt(controller, global);
  // Between pages the selection stays as the last move left it.
  if (!found) return;
  const auto [low, high] = std::minmax(pressed->pageNumber(), found->pageNumber());
  for (const auto& box : _boxesOf(controller)) {
    if (box->pageNumber() >= low && box->pageNumber() <= high) {
      // A page the drag covers wholly keeps the selection it has.
      if (box->start != box->clampIntoBox(box->toLocal(down)) || box->end != box->clampIntoBox(box->toLocal(global)))
        box->handleTextSelectStartAndEnd(down, global);
    } else if (box->start || box->end) {
      // A page the drag went over and came back from no longer belongs to
      // the selection.
      box->start.reset();
      box->end.reset();
      box->_updateGeometry();
    }
  }
}

// Ends a fresh selection and opens the text bar at its two ends. The end where the pointer was
// released is passed first, so the work here is to find both ends on screen and decide which one
// that is.
void ToolAutoExtract::_finishTextSelection(QWidget* context, const DrawingPointerEvent& up, const StudySet& studySet,
                                           const QString& filePathName, PdfViewerController& controller,
                                           ToolData& data) {
  // Takes in the release position first, as it may differ from that of the last move.
  _extendTextSelection(data, up.globalPosition, controller);
  // Comes before the early returns, so a release that selected nothing also ends the drag.
  setCurrentState(data, AutoExtractState::none, &controller);
  std::vector<std::pair<std::shared_ptr<PdfTextRenderBox3>, SelectionInfo>> selected;
  for (const auto& box : _boxesOf(controller)) {
    SelectionInfo info = box->selectionInfo();
    if (info.text) selected.emplace_back(box, std::move(info));
  }
  if (selected.empty()) return;
  const PdfPageLayout& layout = controller.layout();
  const PdfPageLayout::Pages pages = controller.logicalPages();
  // Placed with the page's top expansion too, so that the anchors lie on
  // the characters of a page with a margin above it.
  const auto documentRectOf = [&](const PdfTextRenderBox3& box, const std::optional<PdfRect>& rect) {
    // Goes from PDF coordinates to the page and from there into the document. The result is empty
    // when the character's rectangle or the page is missing.
    const auto place = AutoExtractPagePlace::of(layout, box.pageLayout());
    const auto page = place.pageIn(pages);
    return rect && page ? std::optional(place.placed(rect->toRect(*page), layout)) : std::nullopt;
  };
  // The start is the first character on the first selected page, the end the last character on the
  // last one; on a single page both come from the same box.
  const auto start = documentRectOf(*selected.front().first, selected.front().second.firstCharRect);
  const auto end = documentRectOf(*selected.back().first, selected.back().second.lastCharRect);
  if (!start || !end) return;
  const QPointF down = data.pointerDownPosition.value_or(up.globalPosition);
  // The start uses the left edge of its character and the end the right edge. A corner that has no
  // screen position falls back to the press point for the start and to the release point for the
  // end.
  const QPointF startTop = controller.documentToGlobal(start->topLeft()).value_or(down);
  const QPointF startBottom = controller.documentToGlobal(start->bottomLeft()).value_or(down);
  const QPointF endTop = controller.documentToGlobal(end->topRight()).value_or(up.globalPosition);
  const QPointF endBottom = controller.documentToGlobal(end->bottomRight()).value_or(up.globalPosition);
  const double y = up.globalPosition.y();
  const bool inStart = within(y, startTop.y(), startBottom.y());
  const bool inEnd = within(y, endTop.y(), endBottom.y());
  // When both ends share the released line, the direction of the drag decides: pressed at x 300
  // and released at x 100 means the start. Otherwise the start counts only if the release lies in
  // its line, and a release in neither line counts as the end.
  const bool endedAtStart = inStart && inEnd ? down.x() > up.globalPosition.x() : inStart;
  const QPointF startAnchor = midpoint(startTop, startBottom);
  const QPointF endAnchor = midpoint(endTop, endBottom);
  // Measured between screen positions, so the heights already include the zoom.
  const double startHeight = startBottom.y() - startTop.y();
  const double endHeight = endBottom.y() - endTop.y();
  if (endedAtStart) {
    _toolBarControl->showTextExtractingToolbar(context, studySet, filePathName, controller, startAnchor, startHeight,
                                               endAnchor, endHeight);
  } else {
    _toolBarControl->showTextExtractingToolbar(context, studySet, filePathName, controller, endAnchor, endHeight,
                                               startAnchor, startHeight);
  }
}

// ---- handles of a selected text extract ----

bool ToolAutoExtract::_isOnSelectionStart(QPointF global, const PdfViewerController& controller,
                                          const QString& filePathName) const {
  return _isOnTextHandle(global, controller, filePathName, true);
}

bool ToolAutoExtract::_isOnSelectionEnd(QPointF global, const PdfViewerController& controller,
                                        const QString& filePathName) const {
  return _isOnTextHandle(global, controller, filePathName, false);
}

// Tests whether a point lies on the start or end edge of the selected extract. The selected
// content must belong to the given document, as the selection may concern another one.
bool ToolAutoExtract::_isOnTextHandle(QPointF global, const PdfViewerController& controller,
                                      const QString& filePathName, bool start) const {
  const auto content = _cards ? _cards->selectedContent() : nullptr;
  if (!_cards || !_cards->selectedCard() || !content || content->content.filePathName != filePathName) return false;
  const auto& pieces = content->content.textExtractData;
  if (pieces.empty()) return false;
  // The start handle sits on the first rectangle of the first piece, the end handle on the last
  // rectangle of the last piece; these may be on different pages.
  const TextExtractData& piece = start ? pieces.front() : pieces.back();
  if (piece.bounds.empty()) return false;
  const auto box = _boxOfPage(controller, int(piece.pageNumber));
  const double zoom = controller.currentZoom();
  // The point is divided by the zoom below, so zero must be ruled out; written this way, the test
  // turns away NaN as well.
  if (!box || !(zoom > 0)) return false;
  const PdfPageLayout& layout = controller.layout();
  const auto place = AutoExtractPagePlace::of(layout, box->pageLayout());
  // Placing gives document coordinates; taking off the page's top left corner makes them relative
  // to the page, like the point below.
  const QRectF rect = place.placed(start ? piece.bounds.front() : piece.bounds.back(), layout)
                          .translated(-box->pageLayout().topLeft());
  // With the zoom divided out, the tolerance is in page units: at zoom 2 it reaches twice as many
  // screen pixels as at zoom 1.
  const QPointF point = box->toLocal(global) / zoom;
  const double edge = start ? rect.left() : rect.right();
  return std::abs(point.x() - edge) < textHandleTolerance && rect.top() - textHandleTolerance < point.y() &&
         point.y() < rect.bottom() + textHandleTolerance;
}

// Needs a selected content with at least one piece, which a true result from _isOnTextHandle
// guarantees at that moment.
void ToolAutoExtract::_startTextHandleDrag(ToolData& data, bool startHandle) {
  const auto content = _cards->selectedContent();
  const auto& pieces = content->content.textExtractData;
  // The end opposite the dragged handle stays where it is.
  const TextExtractData& fixed = startHandle ? pieces.back() : pieces.front();
  // Dragging the start handle pins the last character of the last piece; dragging the end handle
  // pins the first character of the first piece.
  data.dragFix = startHandle ? fixed.lastChartRect : fixed.firstCharRect;
  data.dragFixPageNumber = int(fixed.pageNumber);
  // Begins with the stored range and text, so a release without any change compares equal in
  // _finishTextHandleDrag and sends no command.
  data.dragExtractData = pieces;
  data.dragPickText = content->content.pickText;
  data.dragPieces.clear();
}

// Selects anew from the pinned character to the pointer on each box, then joins the pieces into
// one range. The result stays in the tool data until _finishTextHandleDrag saves it.
void ToolAutoExtract::_dragTextHandle(ToolData& data, QPointF global, PdfViewerController& controller) {
  const auto fixedBox = _boxOfPage(controller, data.dragFixPageNumber);
  if (!fixedBox) return;
  const PdfPageLayout& layout = controller.layout();
  const auto fixedPlace = AutoExtractPagePlace::of(layout, fixedBox->pageLayout());
  // Worked out on each move, because scrolling or zooming changes where the pinned character lies
  // on screen.
  const auto fixedGlobal = controller.documentToGlobal(fixedPlace.placed(data.dragFix, layout).center());
  if (!fixedGlobal) return;
  const PdfPageLayout::Pages pages = controller.logicalPages();
  // Points into the entries of data.dragPieces, so that container must keep its entries in place
  // while the loop adds new ones. The pieces are copied only once the text proves to have changed.
  std::vector<const TextExtractData*> found;
  QString text;
  for (const auto& box : _boxesOf(controller)) {
    const QPointF start = box->clampIntoBox(box->toLocal(*fixedGlobal));
    const QPointF end = box->clampIntoBox(box->toLocal(global));
    auto& cached = data.dragPieces[box->pageNumber()];
    // A page is selected again only when one of its clamped ends or its size has changed. The size
    // belongs to the key because a resized box can give the same points a different meaning.
    if (cached.start != start || cached.end != end || cached.boxSize != box->box().size()) {
      const auto info = box->getFixSelection(*fixedGlobal, global);
      const auto page = info ? AutoExtractPagePlace::of(layout, box->pageLayout()).pageIn(pages) : nullptr;
      // A page without a selection is remembered as well, as an empty piece, so it isn't asked
      // again for the same ends.
      cached = {start, end, box->box().size(), page ? std::optional(_toTextExtractData(*info, *page)) : std::nullopt};
    }
    if (!cached.piece) continue;
    found.push_back(&*cached.piece);
    text += cached.piece->text;
  }
  // An empty result keeps the last range, so a handle can't shrink the extract to nothing. An
  // unchanged text saves the copy and the repaint.
  if (text.isEmpty() || text == data.dragPickText) return;
  std::vector<TextExtractData> range;
  range.reserve(found.size());
  for (const TextExtractData* piece : found) range.push_back(*piece);
  // Text and range are replaced together, since both go into the same update command.
  data.dragPickText = text;
  data.dragExtractData = std::move(range);
  _repaint(controller);
}

// Saves the range left by the last _dragTextHandle call, then shows the card's toolbar. The
// release point doesn't extend the range; it only helps to place the toolbar.
void ToolAutoExtract::_finishTextHandleDrag(QWidget* context, const DrawingPointerEvent& up,
                                            const StudySet& studySet, const QString& filePathName,
                                            PdfViewerController& controller, ToolData& data) {
  setCurrentState(data, AutoExtractState::none, &controller);
  const auto card = _cards ? _cards->selectedCard() : nullptr;
  const auto content = _cards ? _cards->selectedContent() : nullptr;
  if (!card || !content) return;
  // The content is updated only for a text that isn't empty and differs from the stored one. The
  // toolbar below appears either way.
  if (!data.dragPickText.isEmpty() && data.dragExtractData && data.dragPickText != content->content.pickText &&
      _commands) {
    // The links are worked out from the new range and text, so that the command stores ids that go
    // with them.
    QStringList linkIds;
    for (const auto& link : _calLinkInCardContent(filePathName, *data.dragExtractData, data.dragPickText))
      linkIds << link->id;
    // Every argument is a copy: the selection may change before the queue
    // reaches the command.
    tk::detach(_commands->commandUpdateContentDataAsync(card->card.id, content->content.id, filePathName, linkIds,
                                                        *data.dragExtractData, data.dragPickText),
               QStringLiteral("updating a text extract"));
  }
  ToolAutoExtractToolbar::Anchors anchors = _caculateSelectedBarPos(controller, content->content);
  // Moves the start to the left and the end to the right by half the zoom, which is one pixel each
  // at zoom 2. An anchor without a position starts from the release point.
  const double shift = controller.currentZoom() / 2;
  const QPointF release = up.globalPosition;
  const QPointF start = anchors.startGlobalPos.value_or(release) - QPointF(shift, 0);
  const QPointF end = anchors.endGlobalPos.value_or(release) + QPointF(shift, 0);
  const double y = release.y();
  // These anchors lie at mid-height, so a line reaches half its height either way: a centre at y
  // 200 with height 20 covers 190 to 210.
  const bool inStart = within(y, start.y() - anchors.startHeight / 2, start.y() + anchors.startHeight / 2);
  const bool inEnd = within(y, end.y() - anchors.endHeight / 2, end.y() + anchors.endHeight / 2);
  // On a shared line the nearer end wins: with the start at x 100 and the end at x 400, a release
  // at x 180 is 80 from one and 220 from the other, so it counts as the start. Equal distances
  // count as the end.
  const bool atStart =
      inStart && inEnd ? std::abs(release.x() - start.x()) < std::abs(release.x() - end.x()) : inStart;
  anchors.startGlobalPos = start;
  anchors.endGlobalPos = end;
  // After this the end position is the one at the pointer, whichever handle was released. The
  // heights must be swapped along with the positions to stay with their lines.
  if (atStart) {
    std::swap(anchors.startGlobalPos, anchors.endGlobalPos);
    std::swap(anchors.startHeight, anchors.endHeight);
  }
  _toolBarControl->showSelectedCardToolbar(context, release, studySet, filePathName, controller, anchors);
}
