/*
 * Draws tapes on a page and handles taps on existing ones. A press records a gesture for its
 * viewport, moves update the end point that the preview is drawn from, and the release decides
 * between storing a new tape, toggling the tape under the pointer and showing its delete toolbar.
 * The base tool sees each accepted press first, and once it is transforming an object the moves
 * and the release go to it instead. Gesture points are kept in document coordinates and converted
 * to page coordinates when a tape is built. Panning is switched off while a drawing pointer is
 * down, so the ways out of a gesture switch it on again.
 */
#include "pages/study/state_machine/tool_add_tage.h"

#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/tape_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "folira/widgets/rect_ext.h"
#include "pages/command/command_manager.h"
#include "pages/study/floating_tool_bar.h"
#include "pages/study/pdf_view_page_layout.h"
#include "pages/study/state_machine/pdf_tape_hit.h"
#include "pages/study/state_machine/shared_viewer_of.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "utils/drawing_input_policy.h"
#include "utils/stroke_bounds.h"
#include "utils/tape_paint_helper.h"

#include <QLineF>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

qint64 millisecondsOf(const DrawingPointerEvent& event) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(event.timestamp).count();
}

// Converts a document point to the page's default coordinates in two steps, by way of the current
// ones. Pages count from 1, so page 1 reads pageRects[0]; page 0, a page past the end or one
// without width gives none.
std::optional<QPointF> toDefault(PdfViewerController& controller, QPointF document, int page) {
  if (page <= 0 || page > int(controller.layout().pageRects.size())) return std::nullopt;
  if (controller.layout().pageRects[page - 1].width() <= 0) return std::nullopt;
  return controller.currentToDefault(controller.documentToCurrent(document, page), page);
}

}  // namespace

ToolAddTage::ToolAddTage()
    : _drawController(tk::Container::instance().find<DrawController>()),
      _tapes(tk::Container::instance().find<TapeController>()) {}

bool ToolAddTage::_isDrawingPointer(PointerKind kind) const {
  return DrawingInputPolicy::shouldHandleDrawingPointer(_drawController->drawMode.value(), kind);
}

bool ToolAddTage::_isTapPointer(PointerKind kind) const {
  return DrawingInputPolicy::shouldTrackTapeTapPointer(_drawController->drawMode.value(), kind);
}

// The 1-based number of the first page holding the point, or 0 for a point between or beside the
// pages.
int ToolAddTage::_pageAt(const PdfViewerController& controller, QPointF document) {
  const auto& rects = controller.layout().pageRects;
  for (std::size_t i = 0; i < rects.size(); ++i)
    if (RectExt::containsPoint(rects[i], document)) return int(i) + 1;
  return 0;
}

// Levels a nearly horizontal stroke by giving its end the start's height. The angle lies between
// -180 and 180, so a stroke to the left is near either limit and needs the second test. From (10,
// 20) to (110, 21) the lean is about 0.6 degrees; if snapDegrees allows that, the end becomes
// (110, 20). Steep strokes are left as drawn.
QPointF ToolAddTage::calculateAdjustEnd(QPointF start, QPointF end) {
  const double degrees = std::atan2(end.y() - start.y(), end.x() - start.x()) * 180 / M_PI;
  const bool level = std::abs(degrees) <= snapDegrees || std::abs(std::abs(degrees) - 180) <= snapDegrees;
  return level ? QPointF(end.x(), start.y()) : end;
}

void ToolAddTage::entry() {
  ToolSingleDrawObjectTransform::entry();
  tk::detach(TapePaintHelper::warmUpTexturesAsync(), QStringLiteral("tape textures"));
}

void ToolAddTage::leave() {
  _hideTapeToolbar();
  ToolSingleDrawObjectTransform::leave();
  // Must run before the map is cleared, since it walks the entries to switch panning on again in
  // their viewers.
  _resetToolStates();
  _data.clear();
}

void ToolAddTage::pointerDown(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                              const QString& filePathName, PdfViewerController& controller, int viewportIndex) {
  const bool drawing = _isDrawingPointer(event.kind);
  if (!drawing && !_isTapPointer(event.kind)) return;
  // The base tool goes first, so that a press it takes for moving or resizing an object does not
  // also begin a tape.
  ToolSingleDrawObjectTransform::pointerDown(context, event, studySet, filePathName, controller, viewportIndex);
  if (_isTransforming()) return;
  ViewportData& data = _data[viewportIndex];
  // A viewport index can come to show another viewer; its old gesture and pointers are then
  // dropped. The shared handle is stored for later, when the viewer may be gone.
  if (data.viewer != &controller)
    data = ViewportData{.viewer = &controller, .shared = sharedViewerOf(documentController.get(), filePathName, controller)};
  data.downPosition = event.globalPosition;
  data.downTime = millisecondsOf(event);
  data.pointers.insert(event.pointerId);
  if (data.pointers.size() >= 2) {
    // Two fingers pan and zoom the page.
    data.startPage = data.currentPage = 0;
    // Redraws to remove the preview that the first finger may have left.
    if (data.state == GestureState::addingTapping) controller.pdfDrawRefresh();
    data.state = GestureState::none;
    controller.setEnablePan(true);
    return;
  }
  const auto document = controller.globalToDocument(event.globalPosition);
  if (!document) return;
  const int page = _pageAt(controller, *document);
  if (page == 0) return;
  data.state = GestureState::addingTapping;
  data.startPoint = data.currentPoint = *document;
  data.startPage = data.currentPage = page;
  // A pointer that may only tap leaves panning on, so dragging it still moves the page.
  if (drawing) controller.setEnablePan(false);
}

void ToolAddTage::pointerMove(const DrawingPointerEvent& event, const QString& filePathName,
                              PdfViewerController& controller, int viewportIndex) {
  if (_isTransforming()) {
    ToolSingleDrawObjectTransform::pointerMove(event, filePathName, controller, viewportIndex);
    return;
  }
  const auto found = _data.find(viewportIndex);
  if (found == _data.end() || found->second.state != GestureState::addingTapping) return;
  ViewportData& data = found->second;
  if (_isDrawingPointer(event.kind)) {
    const auto document = controller.globalToDocument(event.globalPosition);
    if (!document) return;
    data.currentPoint = *document;
    // Becomes 0 when the pointer leaves the pages, which in rect mode hides the preview until it
    // is back on the start page.
    data.currentPage = _pageAt(controller, *document);
    controller.pdfDrawRefresh();
  } else if (QLineF(event.globalPosition, data.downPosition).length() > tapSlop) {
    // A tap-only pointer that travels beyond tapSlop is no longer a tap, and its release will do
    // nothing to tapes.
    data.state = GestureState::none;
  }
}

void ToolAddTage::pointerUp(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                            const QString& filePathName, PdfViewerController& controller, int viewportIndex) {
  if (_isTransforming()) {
    ToolSingleDrawObjectTransform::pointerUp(context, event, studySet, filePathName, controller, viewportIndex);
    return;
  }
  const auto found = _data.find(viewportIndex);
  if (found == _data.end()) return;
  ViewportData& data = found->second;
  const bool drawing = _isDrawingPointer(event.kind);
  // A pointer recorded at its press is still let through when the draw mode has changed since, so
  // that panning comes back and the pointer is forgotten.
  if (!drawing && !_isTapPointer(event.kind) && !data.pointers.contains(event.pointerId)) return;
  // Done before the state is tested, because an abandoned gesture must give panning back too.
  controller.setEnablePan(true);
  data.pointers.erase(event.pointerId);
  if (data.state != GestureState::addingTapping) return;
  data.state = GestureState::none;
  const qint64 elapsed = millisecondsOf(event) - data.downTime;
  const double distance = QLineF(event.globalPosition, data.downPosition).length();
  const bool rectMode = _tapes->settings().currentDrawMode.value() == TapeDrawMode::rect;
  // A large enough rectangle on one page counts as a drawing however long the press took. The size
  // is tested here in document coordinates and again in page coordinates when the tape is built.
  const bool validRect = drawing && rectMode && data.currentPage == data.startPage &&
                         TapePaintHelper::isRectTapeSizeValid(QRectF(data.startPoint, data.currentPoint).normalized(),
                                                              EPositionType::pdfPage);
  const auto viewer = sharedViewerOf(documentController.get(), filePathName, controller);
  // Otherwise a drawing is whatever is neither a long press nor a quick tap and has a long enough
  // line. The distance is measured in global coordinates, the line in document ones. A tap-only
  // pointer does not move currentPoint, so its line has length 0.
  if (validRect || (!(elapsed >= longPressMs && distance < tapSlop) && !(elapsed < tapMs && distance < tapSlop) &&
                    QLineF(data.startPoint, data.currentPoint).length() >= minimumLineLength)) {
    if (const auto tape = _buildTape(data, controller, studySet, filePathName))
      tk::detach(_storeAsync(*tape, viewer), QStringLiteral("adding a tape"));
    controller.pdfDrawRefresh();
    return;
  }
  // A still press whose duration falls between tapMs and longPressMs does nothing but redraw.
  if (distance < tapSlop && (elapsed >= longPressMs || elapsed < tapMs)) {
    const auto tape = tapeAt(event.globalPosition, filePathName, controller);
    if (tape && elapsed >= longPressMs) {
      _showTapeToolbar(context, *tape, event.globalPosition, controller);
    } else if (tape) {
      tk::detach(_toggleAsync(*tape, viewer), QStringLiteral("covering a tape"));
    } else if (elapsed < tapMs && event.kind == PointerKind::touch) {
      // A quick touch that meets no tape is left to the base tool's own tap handling.
      ToolSingleDrawObjectTransform::pointerUp(context, event, studySet, filePathName, controller, viewportIndex);
    }
  }
  controller.pdfDrawRefresh();
}

// Resets the gestures of every viewport, not only the one the cancelled pointer was in.
void ToolAddTage::pointerCancel(const DrawingPointerEvent& event) {
  ToolSingleDrawObjectTransform::pointerCancel(event);
  _resetToolStates();
}

std::optional<Tape> ToolAddTage::tapeAt(QPointF globalPoint, const QString& filePathName,
                                        PdfViewerController& controller) {
  const PointInPdf point = getPointInPdf(globalPoint, controller);
  if (point.pageNumber == 0) return std::nullopt;
  return pdf_tape_hit::tapeAt(*_tapes, layerController.get(), filePathName, point.pageNumber, point.point);
}

// The outline in document coordinates, or none while there is nothing to show: a rectangle that is
// empty or ends on another page, or a line whose end equals its start. The width setting is in
// millimetres and is scaled to points.
std::optional<QPainterPath> ToolAddTage::_previewPath(const ViewportData& data) const {
  if (_tapes->settings().currentDrawMode.value() == TapeDrawMode::rect) {
    const QRectF rect = QRectF(data.startPoint, data.currentPoint).normalized();
    if (data.currentPage != data.startPage || rect.isEmpty()) return std::nullopt;
    QPainterPath path;
    path.addRect(rect);
    return path;
  }
  const QPointF end = calculateAdjustEnd(data.startPoint, data.currentPoint);
  if (end == data.startPoint) return std::nullopt;
  return TapePaintHelper::createTapePath(data.startPoint, end,
                                         _tapes->settings().currentTapeWidth.value() * pointsPerMillimetre);
}

void ToolAddTage::draw(QPainter& canvas, const QRectF& pageRect, const PageInfo& page, const QString& filePathName,
                       PdfViewerController& controller, int viewportIndex, bool invertCanvasColors,
                       bool darkMode) const {
  const auto found = _data.find(viewportIndex);
  // The preview belongs to the page where the stroke began. That page is recognised by comparing
  // its layout rectangle with the one being painted, and the viewer must be the one that took the
  // press.
  if (found != _data.end() && found->second.state == GestureState::addingTapping &&
      found->second.viewer == &controller && found->second.startPage > 0 &&
      controller.layout().pageRects[found->second.startPage - 1] == pageRect) {
    if (const auto path = _previewPath(found->second)) {
      const TapeSettings& settings = _tapes->settings();
      TapePaintHelper::drawCoveredTapeStyle(canvas, *path, QColor::fromRgba(settings.currentTapeColor.value()),
                                            TapePatternCoordinateSpace::pdfPoint, settings.currentTapeStyle.value());
    }
  }
  // Drawn after the preview, so whatever the base tool paints lies on top of it.
  ToolSingleDrawObjectTransform::draw(canvas, pageRect, page, filePathName, controller, viewportIndex,
                                      invertCanvasColors, darkMode);
}

// Turns the finished gesture into a tape with a fresh id, or none when the start has no page, the
// rectangle is refused or no writable layer is available. The layer is asked for only after the
// geometry has passed.
std::optional<Tape> ToolAddTage::_buildTape(const ViewportData& data, PdfViewerController& controller,
                                            const StudySet& studySet, const QString& filePathName) {
  const TapeSettings& settings = _tapes->settings();
  const auto start = toDefault(controller, data.startPoint, data.startPage);
  if (!start) return std::nullopt;
  QPointF tapeStart = *start;
  QPointF tapeEnd;
  double width = settings.currentTapeWidth.value();
  if (settings.currentDrawMode.value() == TapeDrawMode::rect) {
    if (data.currentPage != data.startPage) return std::nullopt;
    const auto corner = toDefault(controller, data.currentPoint, data.startPage);
    if (!corner) return std::nullopt;
    const QRectF rect = QRectF(*start, *corner).normalized();
    if (!TapePaintHelper::isRectTapeSizeValid(rect, EPositionType::pdfPage)) return std::nullopt;
    // A rectangle is stored as a horizontal line through its middle, with its height as the width
    // in millimetres. Corners (10, 20) and (110, 60) give a line from (10, 40) to (110, 40) and a
    // width of 40 / pointsPerMillimetre. Normalizing makes the drag direction irrelevant.
    tapeStart = QPointF(rect.left(), rect.center().y());
    tapeEnd = QPointF(rect.right(), rect.center().y());
    width = rect.height() / pointsPerMillimetre;
  } else {
    // In line mode only the start is converted; the stroke's document offset is added to it and
    // the result levelled as in the preview.
    tapeEnd = calculateAdjustEnd(tapeStart, tapeStart + (data.currentPoint - data.startPoint));
  }
  const auto layer = layerController ? layerController->requireWritableLayerId(filePathName) : std::nullopt;
  if (!layer) return std::nullopt;
  const auto pages = controller.logicalPages();
  // startPage is a position in the layout, while a tape keeps the stored page number, which can
  // differ. The position itself serves when the logical page is absent.
  const int pageNumber = data.startPage <= int(pages.size()) && pages[data.startPage - 1]
                             ? storedPageNumberOf(*pages[data.startPage - 1])
                             : data.startPage;
  return Tape{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
              .studySetId = studySet.id,
              .filePathName = filePathName,
              .layerId = *layer,
              .pageNumber = pageNumber,
              .style = settings.currentTapeStyle.value(),
              .color = settings.currentTapeColor.value(),
              .width = width,
              .coordinateSpace = EPositionType::pdfPage,
              .start = tapeStart,
              .end = tapeEnd,
              .isVisual = true};
}

// The tape is taken by value, because the coroutine outlives the pointer event that started it.
// The shared pointers keep the tool and the viewer alive until the redraw after the command.
QCoro::Task<void> ToolAddTage::_storeAsync(Tape tape, std::shared_ptr<PdfViewerController> viewer) {
  const auto self = shared_from_this();
  co_await commandManager->commandAddTapeAsync({std::move(tape)});
  if (viewer) viewer->pdfDrawRefresh();
}

QCoro::Task<void> ToolAddTage::_toggleAsync(Tape tape, std::shared_ptr<PdfViewerController> viewer) {
  const auto self = shared_from_this();
  // Writes the opposite of the state the tape had when it was tapped. New tapes start with
  // isVisual true, so the first tap sets it to false.
  co_await _tapes->setTageVisualAsync({tape.filePathName, tape.id}, !tape.isVisual);
  if (viewer) viewer->pdfDrawRefresh();
}

void ToolAddTage::_showTapeToolbar(QWidget* context, const Tape& tape, QPointF globalPoint,
                                   PdfViewerController& controller) {
  // Leaves at most one toolbar open, and closes the old one even when there is no context for a
  // new one.
  _hideTapeToolbar();
  if (!context) return;
  const auto viewer = sharedViewerOf(documentController.get(), tape.filePathName, controller);
  _toolbar = new FloatingToolBar(*context, {deleteLabel}, QRectF(globalPoint, QSizeF(1, 1)),
                                 [this, tape, viewer](const QString&) {
                                   _hideTapeToolbar();
                                   // The lock is tested when the user chooses, as the layer may
                                   // have been locked since the toolbar opened.
                                   if (layerController && layerController->isLayerLocked(tape.layerId)) {
                                     layerController->showCurrentLayerLockedMessage();
                                   } else {
                                     tk::detach(commandManager->commandDeleteTapeAsync({tape}),
                                                QStringLiteral("deleting a tape"));
                                   }
                                   if (viewer) viewer->pdfDrawRefresh();
                                 });
  _toolbar->show();
}

void ToolAddTage::_hideTapeToolbar() {
  // Deletion waits for the event loop because the toolbar's own callback calls this method;
  // deleting at once would destroy the callback while it runs.
  if (_toolbar) _toolbar->deleteLater();
  _toolbar = nullptr;
}

void ToolAddTage::_resetToolStates() {
  _hideTapeToolbar();
  for (auto& [index, data] : _data) {
    data.pointers.clear();
    data.state = GestureState::none;
    // Start page 0 keeps the preview from being drawn. The entries themselves stay, and only
    // leaving the tool removes them.
    data.startPage = data.currentPage = 0;
    // The viewer may have been closed since the press, so it is reached through the weak handle;
    // the raw pointer beside it serves only for comparing addresses.
    if (const auto viewer = data.shared.lock(); viewer && viewer->isReady()) {
      viewer->setEnablePan(true);
      viewer->pdfDrawRefresh();
    }
  }
}

FloatingToolBar* ToolAddTage::tapeToolbarForTest() const { return _toolbar; }
