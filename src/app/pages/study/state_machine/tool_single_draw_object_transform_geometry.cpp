// Where the selected object lies on the viewer's pages and what a point hits.
#include "controllers/document_layer_controller.h"
#include "controllers/draw_object_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "folira/widgets/rect_ext.h"
#include "pages/study/pdf_view_page_layout.h"
#include "pages/study/state_machine/draw_object_transform_helpers.h"
#include "pages/study/state_machine/tool_single_draw_object_transform.h"
#include "utils/drawing_input_policy.h"

#include <algorithm>

namespace {

// Stored objects and the selection alike are kept as a centre and a size, so this turns either
// into a box that has not been rotated.
QRectF centredRect(QPointF center, double width, double height) {
  return {center.x() - width / 2, center.y() - height / 2, width, height};
}

// The name is handed to oppositeResizeAnchor, which takes the handle as text. The one caller
// returns early for rotate, so in practice a corner name comes out.
QString handleName(SingleObjectSelectionHandle handle) {
  switch (handle) {
    case SingleObjectSelectionHandle::topLeft: return QStringLiteral("topLeft");
    case SingleObjectSelectionHandle::topRight: return QStringLiteral("topRight");
    case SingleObjectSelectionHandle::bottomLeft: return QStringLiteral("bottomLeft");
    case SingleObjectSelectionHandle::bottomRight: return QStringLiteral("bottomRight");
    case SingleObjectSelectionHandle::rotate: break;
  }
  return QStringLiteral("rotate");
}

// Gives a corner of the unrotated frame; the caller has to apply or undo the rotation itself. The
// rotate handle has no corner and falls back to the centre, and callers treat it separately.
QPointF cornerOf(const QRectF& frame, SingleObjectSelectionHandle handle) {
  switch (handle) {
    case SingleObjectSelectionHandle::topLeft: return frame.topLeft();
    case SingleObjectSelectionHandle::topRight: return frame.topRight();
    case SingleObjectSelectionHandle::bottomLeft: return frame.bottomLeft();
    case SingleObjectSelectionHandle::bottomRight: return frame.bottomRight();
    case SingleObjectSelectionHandle::rotate: break;
  }
  return frame.center();
}

// Measured on screen, not in the document: getHandleAtPoint divides it by the zoom, so at zoom 2
// the square is 8 document units wide and still looks 16 wide.
constexpr double cornerHitSide = 16;

}  // namespace


// Turns the page number stored with an object into the 1-based place of that page in the viewer.
// If several places show the same stored page, the first one wins; a page the viewer does not show
// gives nullopt.
std::optional<int> ToolSingleDrawObjectTransform::viewPositionOfStoredPage(const PdfViewerController& controller,
                                                                           qint64 pageNumber) const {
  if (!controller.isReady()) return std::nullopt;
  const PdfPageLayout::Pages pages = controller.logicalPages();
  // The place found must be a valid index into both the pages and their rects, so the search stops
  // at the end of the shorter list.
  const std::size_t count = std::min(pages.size(), controller.layout().pageRects.size());
  for (std::size_t index = 0; index < count; ++index)
    if (pages[index] && storedPageNumberOf(*pages[index]) == pageNumber) return int(index) + 1;
  return std::nullopt;
}

// offsetX and offsetY are the object's centre in the page's default coordinates, which is why they
// are converted without adding half the size.
std::optional<QPointF> ToolSingleDrawObjectTransform::getDrawObjectCenterInDocument(
    const TextOrPictureInfo& record, const PdfViewerController& controller) const {
  const std::optional<int> position = viewPositionOfStoredPage(controller, record.pageNumber);
  if (!position) return std::nullopt;
  return controller.defaultToDocument(QPointF(record.offsetX, record.offsetY), *position);
}

std::optional<QPointF> ToolSingleDrawObjectTransform::getDrawObjectTopLeftGlobal(
    const TextOrPictureInfo& record, const PdfViewerController& controller) const {
  const std::optional<int> position = viewPositionOfStoredPage(controller, record.pageNumber);
  if (!position) return std::nullopt;
  // The record's rotation is left out: this is the corner of the upright box. An offset of (100,
  // 50) with a size of 40 x 20 gives (80, 40).
  const QPointF corner(record.offsetX - record.width / 2, record.offsetY - record.height / 2);
  return controller.documentToGlobal(controller.defaultToDocument(corner, *position));
}

// Finds the page whose rect holds the point and returns the stored page number with the point in
// that page's default coordinates. A point between pages, or a viewer that is not ready, gives a
// default-made result.
ToolSingleDrawObjectTransform::PointInPdf ToolSingleDrawObjectTransform::getPointInPdf(
    QPointF globalPoint, PdfViewerController& controller) const {
  if (!controller.isReady()) return {};
  const std::optional<QPointF> document = controller.globalToDocument(globalPoint);
  if (!document) return {};
  const PdfPageLayout::Pages pages = controller.logicalPages();
  const std::vector<QRectF>& rects = controller.layout().pageRects;
  for (std::size_t index = 0; index < std::min(pages.size(), rects.size()); ++index) {
    if (!RectExt::containsPoint(rects[index], *document) || !pages[index]) continue;
    const int position = int(index) + 1;
    // Runs the conversion of defaultToDocument backwards in two steps: document to the page's
    // current coordinates, then current to default, the space in which records keep their offsets.
    const std::optional<QPointF> point =
        controller.currentToDefault(controller.documentToCurrent(*document, position), position);
    if (!point) return {};
    return {storedPageNumberOf(*pages[index]), QString(), *point};
  }
  return {};
}

// Picks the most recently updated object under the point. Only objects of the page under the point
// are candidates, so the part of an object that reaches over another page is not hit there.
std::shared_ptr<TextOrPictureEx> ToolSingleDrawObjectTransform::getSingleObjectAtClick(
    QPointF globalPoint, PdfViewerController& controller, const QString& filePathName,
    bool includeLockedPicture) const {
  if (!controller.isReady()) return nullptr;
  const std::optional<QPointF> document = controller.globalToDocument(globalPoint);
  if (!document) return nullptr;
  const int page = getPointInPdf(globalPoint, controller).pageNumber;
  // Page number 0 means that no page lies under the point.
  if (page == 0) return nullptr;
  TextOrPictureExList candidates;
  for (const auto& object : drawObjectController->getPageDrawInfo(filePathName, page)) {
    const TextOrPictureInfo& record = object->textOrPictureInfo;
    // Without a layer controller no layer counts as hidden, and the lock test further down is
    // skipped too.
    const bool visibleLayer = !layerController || layerController->isLayerVisible(record.layerId);
    if (visibleLayer && record.positionType == EPositionType::pdfPage) candidates.push_back(object);
  }
  // Newest first, so the first hit below is the one to return. The stable sort keeps the
  // controller's order among objects with equal update times.
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    return a->textOrPictureInfo.lastUpdateTime > b->textOrPictureInfo.lastUpdateTime;
  });
  for (const auto& candidate : candidates) {
    if (!isPointInObjectObb(*document, *candidate, controller)) continue;
    const TextOrPictureInfo& record = candidate->textOrPictureInfo;
    // A hit on a locked layer ends the search with a notice instead of moving on, so an older
    // object underneath is not picked in its place.
    if (layerController && layerController->isLayerLocked(record.layerId)) {
      layerController->notifyIfLockedCurrentLayer(filePathName, record.layerId);
      return nullptr;
    }
    // A locked picture, unlike a locked layer, lets the click through to older objects below it,
    // unless the caller asks for locked pictures.
    if (record.type == EDrawType::picture && record.isLocked && !includeLockedPicture) continue;
    return candidate;
  }
  return nullptr;
}

bool ToolSingleDrawObjectTransform::isPointInObjectObb(QPointF documentPoint, const TextOrPictureEx& object,
                                                       const PdfViewerController& controller) const {
  const TextOrPictureInfo& record = object.textOrPictureInfo;
  const std::optional<QPointF> center = getDrawObjectCenterInDocument(record, controller);
  if (!center) return false;
  // Rotating the point back about the centre allows a plain upright box test. For a 40 x 20 object
  // turned a quarter, a point 15 below the centre lands 15 to its side, within the half width of
  // 20, and hits.
  const QPointF unrotated = DrawObjectTransformHelpers::rotatePoint(documentPoint, *center, -record.radian);
  return RectExt::containsPoint(centredRect(*center, record.width, record.height), unrotated);
}

// The upright frame in document coordinates; selectionRotation is not in it. Without a centre it
// would sit at the origin, so the methods here check selectionCenter before they use it.
QRectF ToolSingleDrawObjectTransform::selectionFrame() const {
  return centredRect(selectionCenter.value_or(QPointF()), selectionWidth, selectionHeight);
}

// Also records the grabbed handle in activeHandle, which handleResizingOrRotating reads later.
// Handles are tested before the body because their squares overlap the frame's corners. The rotate
// handle is reported as resize too; activeHandle tells them apart.
SingleObjectClickType ToolSingleDrawObjectTransform::isPointDownOnDrawobjectSelected(QPointF globalPoint,
                                                                                  PdfViewerController& controller) {
  if (!selectedObjectCopy) return SingleObjectClickType::none;
  if (const auto handle = getHandleAtPoint(globalPoint, controller)) {
    activeHandle = handle;
    return SingleObjectClickType::resize;
  }
  if (isPointInSelectionBound(globalPoint, controller)) {
    activeHandle.reset();
    return SingleObjectClickType::drawObject;
  }
  return SingleObjectClickType::none;
}

std::optional<SingleObjectSelectionHandle> ToolSingleDrawObjectTransform::getHandleAtPoint(
    QPointF globalPoint, const PdfViewerController& controller) const {
  if (!selectionCenter || !controller.isReady()) return std::nullopt;
  const std::optional<QPointF> document = controller.globalToDocument(globalPoint);
  if (!document) return std::nullopt;
  const double zoom = controller.currentZoom();
  // The floor keeps the division below from blowing up when the zoom is close to zero.
  const double z = std::max(zoom, DrawObjectTransformHelpers::smallestZoom);
  const QPointF point = DrawObjectTransformHelpers::rotatePoint(*document, *selectionCenter, -selectionRotation);
  const QRectF frame = selectionFrame();
  using Handle = SingleObjectSelectionHandle;
  // Corners come before the rotate handle, and in this order: on a frame so small that the squares
  // overlap, topLeft wins.
  for (const Handle corner : {Handle::topLeft, Handle::topRight, Handle::bottomLeft, Handle::bottomRight})
    if (RectExt::containsPoint(centredRect(cornerOf(frame, corner), cornerHitSide / z, cornerHitSide / z), point)) return corner;
  if (RectExt::containsPoint(DrawObjectTransformHelpers::getRotateHandleHitRect(frame, zoom), point)) return Handle::rotate;
  return std::nullopt;
}

bool ToolSingleDrawObjectTransform::isPointInSelectionBound(QPointF globalPoint,
                                                            const PdfViewerController& controller) const {
  if (!selectionCenter || !controller.isReady()) return false;
  const std::optional<QPointF> document = controller.globalToDocument(globalPoint);
  if (!document) return false;
  return RectExt::containsPoint(selectionFrame(),
                  DrawObjectTransformHelpers::rotatePoint(*document, *selectionCenter, -selectionRotation));
}

// Rotates forward by selectionRotation, the reverse of the hit tests, since the handle is first
// found on the upright frame.
std::optional<QPointF> ToolSingleDrawObjectTransform::handlePointInDocument(
    std::optional<SingleObjectSelectionHandle> handle, double zoom) const {
  if (!selectionCenter || !handle) return std::nullopt;
  const QRectF frame = selectionFrame();
  const QPointF point = *handle == SingleObjectSelectionHandle::rotate
                            ? DrawObjectTransformHelpers::getRotateHandleCenter(frame, zoom)
                            : cornerOf(frame, *handle);
  return DrawObjectTransformHelpers::rotatePoint(point, *selectionCenter, selectionRotation);
}

// Each move is computed from the state at the start of the drag and not from the previous move, so
// rounding does not pile up and dragging back restores the start. The start values must be set
// before the first call.
void ToolSingleDrawObjectTransform::handleResizingOrRotating(QPointF globalPoint, PdfViewerController& controller) {
  if (!selectionCenter || !startHandlePoint || !activeHandle || !startCenter || !controller.isReady()) return;
  const std::optional<QPointF> p = controller.globalToDocument(globalPoint);
  if (!p) return;
  if (*activeHandle == SingleObjectSelectionHandle::rotate) {
    const QPointF now = *p - *selectionCenter;
    const QPointF start = *startHandlePoint - *selectionCenter;
    // Adds the angle swept about the centre since the press. From straight above, (0, -50), to the
    // right, (50, 0), the angles are -π/2 and 0, so the rotation grows by π/2.
    selectionRotation = startRotation + std::atan2(now.y(), now.x()) - std::atan2(start.y(), start.x());
    return;
  }
  const double zoom = controller.currentZoom();
  const QRectF startFrame = centredRect(*startCenter, startWidth, startHeight);
  // The corner opposite the dragged one stays in place while the frame grows or shrinks around it.
  const QPointF anchor =
      DrawObjectTransformHelpers::oppositeResizeAnchor(startFrame, handleName(*activeHandle), startRotation);
  const double scale = DrawObjectTransformHelpers::anchoredResizeScale(anchor, *startHandlePoint, *p);
  const double minimum = DrawObjectTransformHelpers::minimumResizeSelectionExtent(zoom);
  // One factor serves both sides, so the stricter limit counts. A 200 x 50 start with a minimum of
  // 10 gives 0.05 and 0.2; 0.2 is taken and the smallest frame is 40 x 10. The 0.001 avoids
  // division by zero.
  const double lower = std::max(minimum / std::max(startWidth, 0.001), minimum / std::max(startHeight, 0.001));
  // std::clamp needs its lower bound not to exceed the upper one. A tiny start can push lower past
  // 20, and then both bounds are equal.
  const double upper = std::max(20.0, lower);
  const double factor = std::clamp(scale, lower, upper);
  selectionWidth = startWidth * factor;
  selectionHeight = startHeight * factor;
  // The centre moves on its line from the anchor: with the anchor at (0, 0), a centre at (50, 25)
  // and factor 2, it goes to (100, 50). The aspect ratio and rotation stay as they were.
  selectionCenter = anchor + (*startCenter - anchor) * factor;
  const TextOrPictureInfo& record = selectedObjectCopy->textOrPictureInfo;
  if (record.type == EDrawType::text) textScale = factor;
  updateTempPainterScale(factor);
}

// Compares the release with the position and time stored at the press, so those must have been
// recorded first.
bool ToolSingleDrawObjectTransform::checkIsClick(const DrawingPointerEvent& up) const {
  return DrawingInputPolicy::isTapGesture(pointerDownPosition, pointerDownTime, up.kind, up.timestamp.count() / 1000,
                                          up.globalPosition);
}
