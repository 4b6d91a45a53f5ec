// Rectangle extraction: the rubber band cut into pieces per page, the
// unsaved card handed to the rectangle bar, and the corner drags of a
// selected rectangle extract with their save and rollback.
#include "controllers/auto_extract_style_controller.h"
#include "controllers/continuous_extract_controller.h"
#include "controllers/document_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/pdf_card_controller_impl.h"
#include "pages/study/pdf_view_page_layout.h"
#include "folira/widgets/pdf_text_render_box3.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/command/rect_extract_picture.h"
#include "pages/study/state_machine/auto_extract_page_place.h"
#include "pages/study/state_machine/new_extract_card.h"
#include "pages/study/state_machine/tool_auto_extract.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"

#include <QDebug>
#include <QLineF>

#include <algorithm>

namespace {

// Follows a rectangle extract from the drag to the stored card. A band in document coordinates is
// cut by _getRectExtractData into one piece per page, and both a fresh rectangle and a corner drag
// go through that cut. A fresh one becomes an unsaved card for the rectangle bar. A corner drag
// instead changes the selected content in memory at once, then renders a picture and stores both
// in a coroutine, which puts the old pieces and text back if either step fails.
bool isEmptyRect(const QRectF& rect) { return rect.left() >= rect.right() || rect.top() >= rect.bottom(); }

// Both ends are included, so an edge lying exactly on a page border still belongs to that page.
bool spansHeight(const QRectF& rect, double y) { return rect.top() <= y && y <= rect.bottom(); }

// A marker of the rectangle bar: a vertical segment from `from` towards
// `to`, at most 40 long; its midpoint and its length.
std::pair<QPointF, double> marker(double x, double from, double to) {
  const double length = std::min(std::abs(to - from), ToolAutoExtract::markerLength);
  // Runs from the starting end towards the other: from 100 to 130 gives the midpoint 115 and
  // length 30, while from 300 to 100 it stops at 260, with midpoint 280 and length 40.
  const double end = from + (to >= from ? length : -length);
  return {QPointF(x, (from + end) / 2), length};
}

}  // namespace

// What a corner drag's save needs after the gesture is over.
struct ToolAutoExtract::RectEditSave {
  // Empties itself when the widget is destroyed, so it has to be tested again after each wait.
  QPointer<QWidget> context;
  StudySet studySet;
  QString filePathName;
  int viewportIndex = 0;
  std::shared_ptr<PdfViewerController> viewer;
  std::shared_ptr<DocCardWithDetail> card;
  // The same object as the selected content, not a copy: the save changes it in place and later
  // compares the pointer to see whether it is still selected.
  std::shared_ptr<DocCardContentEx> content;
  std::vector<RectExtractData> newPieces;
  // Together with oldPickText this is what a failed save restores.
  std::vector<RectExtractData> oldPieces;
  QString oldPickText;
  // The interaction counter at the release; a later interaction makes the token stale and keeps
  // the toolbar from reappearing.
  qint64 token = 0;
  QPointF release;
};

// ---- the visible pages and the pieces ----

QRectF ToolAutoExtract::_getVisablePdfRect(const PdfViewerController& controller) const {
  // Builds the bounding box of the page parts inside the viewport, leaving out the background
  // around the pages. When no page is visible the result is a null rectangle.
  const QRectF visible = controller.visibleRect();
  std::optional<QRectF> area;
  for (const auto& box : _boxesOf(controller)) {
    const QRectF page = box->pageLayout();
    const QRectF part(QPointF(std::max(page.left(), visible.left()), std::max(page.top(), visible.top())),
                      QPointF(std::min(page.right(), visible.right()), std::min(page.bottom(), visible.bottom())));
    if (isEmptyRect(part)) continue;
    area = area ? QRectF(QPointF(std::min(area->left(), part.left()), std::min(area->top(), part.top())),
                         QPointF(std::max(area->right(), part.right()), std::max(area->bottom(), part.bottom())))
                : part;
  }
  return area && !isEmptyRect(*area) ? *area : QRectF();
}

// Cuts the band at page borders. With pages at 0 to 800 and 810 to 1610, a band from y 700 to 900
// gives a piece 100 high and another 90 high. If its top or bottom lies within the height of no
// laid-out page box, such as in the gap between two pages, the result is empty.
std::vector<RectExtractData> ToolAutoExtract::_getRectExtractData(const PdfViewerController& controller,
                                                                  const ToolData& data) const {
  const QRectF spanned = QRectF(data.rectStart, data.rectEnd).normalized();
  const PdfPageLayout& layout = controller.layout();
  std::optional<int> first;
  std::optional<int> last;
  for (const auto& box : _boxesOf(controller)) {
    const auto place = AutoExtractPagePlace::of(layout, box->pageLayout());
    if (!place.isLaidOut()) continue;
    if (!first && spansHeight(place.pageLayout, spanned.top())) first = place.position;
    if (!last && spansHeight(place.pageLayout, spanned.bottom())) last = place.position;
  }
  if (!first || !last) return {};
  const PdfPageLayout::Pages pages = controller.logicalPages();
  std::vector<RectExtractData> pieces;
  for (int position = *first; position <= *last; ++position) {
    // Pages between the first and the last are looked up by their position in the layout, so they
    // need no box of their own here.
    const auto place = AutoExtractPagePlace::at(layout, position);
    const QRectF part = spanned.intersected(place.pageLayout);
    // The heights may match while the band runs beside the page; that page then adds no piece.
    if (!place.isLaidOut() || isEmptyRect(part)) continue;
    const auto page = place.pageIn(pages);
    const qint64 pageNumber = page ? storedPageNumberOf(*page) : position;
    // Makes the offset relative to the page content, without the added left and top margins. For a
    // page at (0, 800) with a left margin of 20 and a top margin of 10, a part starting at (120,
    // 900) is stored at (100, 90). A part that begins inside a margin gets a negative offset.
    const QPointF offset = part.topLeft() - place.pageLayout.topLeft() - QPointF(layout.kuotuLeft, place.topExpand);
    pieces.push_back({{{pageNumber, offset, part.width(), part.height()}}, pageNumber});
  }
  return pieces;
}

// Compares piece by piece in order and allows 0.01 of difference, since cutting the same rectangle
// again can give slightly different floating-point values. It spares _finishRectHandleDrag a save
// when nothing has moved.
bool ToolAutoExtract::_isSameRectExtractData(const std::vector<RectExtractData>& a,
                                             const std::vector<RectExtractData>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].pageNumber != b[i].pageNumber || a[i].rect.size() != b[i].rect.size()) return false;
    for (std::size_t j = 0; j < a[i].rect.size(); ++j) {
      const RectExtractPos& p = a[i].rect[j];
      const RectExtractPos& q = b[i].rect[j];
      if (p.pageNumber != q.pageNumber || QLineF(p.offset, q.offset).length() > 0.01 ||
          std::abs(p.width - q.width) > 0.01 || std::abs(p.height - q.height) > 0.01)
        return false;
    }
  }
  return true;
}

std::optional<QPointF> ToolAutoExtract::_clampedDocumentPoint(QPointF global,
                                                              const PdfViewerController& controller) const {
  const auto point = controller.globalToDocument(global);
  if (!point) return std::nullopt;
  const QRectF visible = _getVisablePdfRect(controller);
  // std::clamp requires the lower bound not to exceed the upper one, which std::max ensures. With
  // no visible page both bounds are 0, and the point becomes (0, 0).
  return QPointF(std::clamp(point->x(), visible.left(), std::max(visible.left(), visible.right())),
                 std::clamp(point->y(), visible.top(), std::max(visible.top(), visible.bottom())));
}

// ---- a fresh rectangle ----

std::shared_ptr<DocCardWithDetail> ToolAutoExtract::_buildPendingCard(const StudySet& studySet,
                                                                      const QString& filePathName,
                                                                      const PdfViewerController& controller,
                                                                      std::vector<RectExtractData> pieces) const {
  auto card = newExtractCard(studySet, filePathName, EPickType::rectangleExtract, kExtractPaletteColors.front(),
                             _styles.get(), controller.value());
  // The pieces go into the first content, so newExtractCard has to return a card that already
  // holds one. Nothing is stored here.
  card->contents.front()->content.rectExtractData = std::move(pieces);
  return card;
}

// Ends the rubber band. A band that yields no piece just resets the state; otherwise the pieces
// become the pending card and the rectangle bar opens beside it.
void ToolAutoExtract::_finishRect(QWidget* context, const DrawingPointerEvent& up, const StudySet& studySet,
                                  const QString& filePathName, PdfViewerController& controller, ToolData& data) {
  std::vector<RectExtractData> pieces = _getRectExtractData(controller, data);
  if (pieces.empty()) {
    setCurrentState(data, AutoExtractState::none, &controller);
    return;
  }
  // Without a stored press the release stands in for it, and the span shrinks to a point.
  const QPointF down = data.pointerDownPosition.value_or(up.globalPosition);
  const QRectF spanned = QRectF(down, up.globalPosition).normalized();
  const double half = controller.currentZoom() / 2;
  // The left marker runs down from the top and the right one up from the bottom, each moved
  // outwards by half the zoom. For a span from (100, 50) to (300, 250) at zoom 2, they are centred
  // at (99, 70) and (301, 230), each 40 long.
  const auto [left, leftHeight] = marker(spanned.left() - half, spanned.top(), spanned.bottom());
  const auto [right, rightHeight] = marker(spanned.right() + half, spanned.bottom(), spanned.top());
  const QPointF drag = up.globalPosition - down;
  // Counts as ending right for a drag both rightwards and downwards; other directions, a purely
  // horizontal one included, put the left marker first.
  const bool endsRight = drag.x() > 0 && drag.y() > 0;
  data.pendingCard = _buildPendingCard(studySet, filePathName, controller, std::move(pieces));
  // Without a continuous target the state is kept, and draw() goes on showing the band and the
  // pending card while it is rectExtracting.
  if (_hasContinuousTarget()) setCurrentState(data, AutoExtractState::none, &controller);
  if (endsRight) {
    _toolBarControl->showRectExtractingToolbar(context, studySet, data, filePathName, controller, right, rightHeight,
                                               left, leftHeight);
  } else {
    _toolBarControl->showRectExtractingToolbar(context, studySet, data, filePathName, controller, left, leftHeight,
                                               right, rightHeight);
  }
}

// ---- corners of a selected rectangle extract ----

std::optional<SelectionHandle> ToolAutoExtract::_getRectExtractHandleAtPoint(QPointF global,
                                                                             const PdfViewerController& controller,
                                                                             const QRectF& rect) const {
  const auto point = controller.globalToDocument(global);
  if (!point) return std::nullopt;
  // Dividing by the zoom keeps the grip the same size on screen: at zoom 2 it covers half as many
  // document units. The lower limit of 0.001 prevents a division by zero.
  const double side = rectHandleSide / std::max(controller.currentZoom(), 0.001);
  const std::pair<SelectionHandle, QPointF> corners[] = {{SelectionHandle::topLeft, rect.topLeft()},
                                                         {SelectionHandle::topRight, rect.topRight()},
                                                         {SelectionHandle::bottomLeft, rect.bottomLeft()},
                                                         {SelectionHandle::bottomRight, rect.bottomRight()}};
  // On a very small rectangle the squares overlap, and the first match in this order wins, so the
  // top left corner comes before the others.
  for (const auto& [handle, corner] : corners) {
    const QRectF square(corner - QPointF(side / 2, side / 2), QSizeF(side, side));
    if (square.left() <= point->x() && point->x() < square.right() && square.top() <= point->y() &&
        point->y() < square.bottom())
      return handle;
  }
  return std::nullopt;
}

// Starts a drag if the point is on a corner of the selected rectangle extract of this document.
// Until that is certain the data is left untouched, so a false result lets the caller try other
// gestures.
bool ToolAutoExtract::_tryStartRectExtractHandleDrag(QPointF global, const PdfViewerController& controller,
                                                     ToolData& data, const QString& filePathName) {
  const auto content = _cards ? _cards->selectedContent() : nullptr;
  if (!content || content->content.type != EPickType::rectangleExtract ||
      content->content.filePathName != filePathName)
    return false;
  const auto rect = PdfCardControllerImpl::getRectExtractDocumentRect(content->content, controller);
  if (!rect) return false;
  const auto handle = _getRectExtractHandleAtPoint(global, controller, *rect);
  if (!handle) return false;
  data.activeHandle = handle;
  data.rectEditOriginal = rect;
  // Starts with the stored pieces, so the extract stays visible between the press and the first
  // move.
  data.rectEditPreview = content->content.rectExtractData;
  _assignRectExtractDragPoints(data, *rect, rect->topLeft());
  return true;
}

// Expresses a corner drag as a start and an end, the form _getRectExtractData reads. Dragging the
// top right corner of (100, 100) to (300, 200) to the point (350, 80) keeps (100, 200) as the
// start and gives (350, 80) as the end. Normalizing these later allows the corner to be pulled
// past its opposite.
void ToolAutoExtract::_assignRectExtractDragPoints(ToolData& data, const QRectF& rect, QPointF moving) {
  if (!data.activeHandle || *data.activeHandle == SelectionHandle::rotate) return;
  const SelectionHandle handle = *data.activeHandle;
  // The corner opposite the dragged one stays.
  const QPointF anchor = handle == SelectionHandle::topLeft      ? rect.bottomRight()
                         : handle == SelectionHandle::topRight   ? rect.bottomLeft()
                         : handle == SelectionHandle::bottomLeft ? rect.topRight()
                                                                 : rect.topLeft();
  const bool movingFirst = handle == SelectionHandle::topLeft || handle == SelectionHandle::bottomLeft;
  data.rectAnchor = anchor;
  data.rectStart = movingFirst ? moving : anchor;
  data.rectEnd = movingFirst ? anchor : moving;
}

void ToolAutoExtract::_updateRectExtractDragPreview(ToolData& data, QPointF point,
                                                    const PdfViewerController& controller) {
  if (!data.rectEditOriginal) return;
  // The anchor comes from the original rectangle on each move, not from the last preview, so
  // errors cannot add up during the drag.
  _assignRectExtractDragPoints(data, *data.rectEditOriginal, point);
  const QRectF spanned = QRectF(data.rectStart, data.rectEnd).normalized();
  std::vector<RectExtractData> pieces;
  if (spanned.width() > 1 && spanned.height() > 1) pieces = _getRectExtractData(controller, data);
  // An absent preview means the rectangle is too small or has no usable place; draw() then paints
  // none, and releasing there leaves the stored pieces unchanged.
  data.rectEditPreview = pieces.empty() ? std::nullopt : std::optional(std::move(pieces));
}

void ToolAutoExtract::_finishRectHandleDrag(QWidget* context, const DrawingPointerEvent& up,
                                            const StudySet& studySet, const QString& filePathName,
                                            PdfViewerController& controller, ToolData& data) {
  // Copied before setCurrentState ends the gesture, so the save does not depend on what that call
  // leaves in the data.
  const auto newPieces = data.rectEditPreview;
  const auto card = _cards ? _cards->selectedCard() : nullptr;
  const auto content = _cards ? _cards->selectedContent() : nullptr;
  const bool hadOriginal = data.rectEditOriginal.has_value();
  setCurrentState(data, AutoExtractState::none, &controller);
  if (card && content && newPieces && hadOriginal &&
      !_isSameRectExtractData(*newPieces, content->content.rectExtractData)) {
    // Has to be filled before the content is changed below, because it records the old pieces and
    // text for the rollback. The values follow the field order of RectEditSave.
    RectEditSave save{context,
                      studySet,
                      filePathName,
                      0,
                      data.controller,
                      card,
                      content,
                      *newPieces,
                      content->content.rectExtractData,
                      content->content.pickText,
                      _continuous ? _continuous->interactionCounter.value() : 0,
                      up.globalPosition};
    for (const auto& [viewport, entry] : toolDataByViewport)
      if (entry.get() == &data) save.viewportIndex = viewport;
    // The new rectangle is shown at once, ahead of the save. The old text is cleared because it
    // belonged to the previous area.
    content->content.rectExtractData = *newPieces;
    content->content.pickText.clear();
    content->refresh();
    _repaint(controller);
    // The task owns copies of what it needs, as it may run after the gesture's data and arguments
    // are gone.
    auto task = [self = shared_from_this(), save]() { return self->_saveRectHandleDragAsync(save); };
    if (_commands) {
      _commands->runPendingSaveAsync(std::move(task));
    } else {
      tk::detach(task(), QStringLiteral("saving a rectangle extract"));
    }
    return;
  }
  // Nothing to save, so the extract keeps its pieces and just gets its toolbar back.
  if (content) _showSelectedCardToolbarForRect(context, up.globalPosition, studySet, filePathName, controller,
                                               content->content);
  _repaint(controller);
}

void ToolAutoExtract::_showSelectedCardToolbarForRect(QWidget* context, QPointF global, const StudySet& studySet,
                                                      const QString& filePathName, PdfViewerController& controller,
                                                      const DocCardContent& content) {
  // When a corner has no global position, empty anchors are passed and the release point is still
  // handed over.
  _toolBarControl->showSelectedCardToolbar(context, global, studySet, filePathName, controller,
                                           _calculateRectExtractToolbarPos(controller, content).value_or(
                                               ToolAutoExtractToolbar::Anchors{}));
}

// Renders the new area, then stores picture and pieces through one command. The content already
// shows the new pieces, so each failing path has to call rollBack.
QCoro::Task<void> ToolAutoExtract::_saveRectHandleDragAsync(RectEditSave save) {
  const auto self = shared_from_this();
  // Asked again after the waits, since the user may have gone on meanwhile. The toolbar returns
  // only if the widget and viewer still exist, no newer interaction has begun, the viewport shows
  // the same document and the same content is selected.
  const auto followUpWanted = [&] {
    if (!save.context || !save.viewer->isReady()) return false;
    if (_continuous && !_continuous->isInteractionCurrent(save.token)) return false;
    const auto shown = _documents ? _documents->displayedDocuments() : std::vector<std::optional<StudyDocument>>{};
    // The number of displayed documents may have shrunk, so the index is checked before it is
    // used.
    if (save.viewportIndex >= int(shown.size()) || !shown[std::size_t(save.viewportIndex)] ||
        shown[std::size_t(save.viewportIndex)]->filePathName != save.filePathName)
      return false;
    return _cards && _cards->selectedContent() == save.content;
  };
  const auto showToolbar = [&] {
    _showSelectedCardToolbarForRect(save.context, save.release, save.studySet, save.filePathName, *save.viewer,
                                    save.content->content);
  };
  const auto rollBack = [&] {
    save.content->content.rectExtractData = save.oldPieces;
    save.content->content.pickText = save.oldPickText;
    save.content->refresh();
  };

  std::optional<QByteArray> bytes;
  std::exception_ptr failure;
  try {
    // A stored picture name that leaves the study set's folder is never
    // written over.
    const bool writable = save.content->content.extractPicture.isEmpty() ||
                          co_await RectExtractPicture::resolvePathAsync(save.content->content);
    // The viewer may have stopped being ready while the path was resolved; bytes then stays empty,
    // which leads to the rollback below.
    if (writable && save.viewer->isReady())
      bytes = co_await renderRectExtractJpg(*save.viewer, save.newPieces);
  } catch (...) {
    // An exception is kept for the log and otherwise treated like a missing picture, so it does
    // not leave the coroutine before the rollback.
    failure = std::current_exception();
  }
  if (failure)
    qDebug().noquote() << QStringLiteral("PDF 框选手柄截图失败: contentId=") + save.content->content.id + " " +
                              tk::ErrorRouter::describe(failure);
  if (!bytes) {
    rollBack();
    if (followUpWanted()) {
      showToolbar();
      save.viewer->pdfDrawRefresh();
    }
    co_return;
  }
  // Old and new pieces both go to the command along with the old text. Without a command manager
  // nothing is stored, and the edit is rolled back.
  const bool stored = _commands && co_await _commands->commandUpdateRectExtractAsync(
                                       save.card->card.id, save.content->content.id, save.filePathName, *bytes,
                                       save.newPieces, std::nullopt, save.oldPickText, save.oldPieces);
  if (!stored) {
    rollBack();
    if (!save.context) co_return;
  }
  // Reached after success and after a failed store alike; the toolbar is placed by the pieces the
  // content holds now, restored or new.
  if (followUpWanted()) {
    showToolbar();
    save.viewer->pdfDrawRefresh();
  }
}

// Gives the anchors for a stored rectangle extract, or none if one of its four corners has no
// global position.
std::optional<ToolAutoExtractToolbar::Anchors> ToolAutoExtract::_calculateRectExtractToolbarPos(
    const PdfViewerController& controller, const DocCardContent& content) const {
  const auto rect = PdfCardControllerImpl::getRectExtractDocumentRect(content, controller);
  if (!rect) return std::nullopt;
  const auto topLeft = controller.documentToGlobal(rect->topLeft());
  const auto bottomLeft = controller.documentToGlobal(rect->bottomLeft());
  const auto topRight = controller.documentToGlobal(rect->topRight());
  const auto bottomRight = controller.documentToGlobal(rect->bottomRight());
  if (!topLeft || !bottomLeft || !topRight || !bottomRight) return std::nullopt;
  // As in _finishRect, the left marker starts at the top and the right one at the bottom, here
  // without the outward shift. A side from y 50 to 70 is shorter than the limit and gives midpoint
  // 60 and length 20.
  const auto [start, startHeight] = marker(topLeft->x(), topLeft->y(), bottomLeft->y());
  const auto [end, endHeight] = marker(topRight->x(), bottomRight->y(), topRight->y());
  return ToolAutoExtractToolbar::Anchors{start, startHeight, end, endHeight};
}
