// How the page view routes the pointers over its viewer: the ruler keeps
// its own, a press on a locked picture is held back for a second, a light
// tap may open a link of the PDF, and the rest goes to the current tool.
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/pdf_tool_controller.h"
#include "controllers/ruler_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/pdf_ruler_gesture.h"
#include "pages/study/pdf_view.h"
#include "pages/study/state_machine/tool_base.h"
#include "utils/drawing_input_policy.h"

#include <QLineF>

#include <cmath>

namespace {

// Phrased as a negation so that a length that is not a number counts as farther; a pointer exactly
// at the limit does not.
bool isFartherThan(QPointF a, QPointF b, double distance) {
  const double length = QLineF(a, b).length();
  return !(length <= distance);
}

// Integer division drops the rest, so a count of 1999 gives 1.
qint64 millisecondsOf(const DrawingPointerEvent& event) { return event.timestamp.count() / 1000; }

}  // namespace

void PdfView::handlePointer(const DrawingPointerEvent& event) {
  // Pointers pressed before the viewer is ready are not recorded, so their later moves and lifts
  // are ignored too, as both look the id up in _activePointers.
  if (!_controller->isReady()) return;
  switch (event.phase) {
    case DrawingPointerEvent::Phase::down:
      _pointerDown(event);
      break;
    case DrawingPointerEvent::Phase::move:
      _pointerMove(event);
      break;
    case DrawingPointerEvent::Phase::up:
      _pointerUp(event);
      break;
    case DrawingPointerEvent::Phase::cancel:
      _pointerCancel(event);
      break;
  }
}

// Offers a press first to the ruler, then to the shortcut taps, then to a locked picture, and only
// then to the current tool. Whoever takes it ends the method, so tap tracking starts just for
// presses the tool receives.
void PdfView::_pointerDown(const DrawingPointerEvent& event) {
  _nativeLinkHandled = false;
  _toolCancelledForNativeLink = false;
  _lastPointerKind = event.kind;
  _lastPointerDevice = event.deviceId;
  _activePointers.insert(event.pointerId);
  // Removing an old entry first keeps one position per pointer and puts this one last. The list is
  // thus in the order of pressing, and its front is the pointer held longest.
  std::erase_if(_pointerPositions, [&](const auto& entry) { return entry.first == event.pointerId; });
  _pointerPositions.emplace_back(event.pointerId, event.globalPosition);
  if (_rulerController && _rulerController->isVisible() && _rulerController->isOnRuler(event.globalPosition)) {
    // From here on the pointer belongs to the ruler until it is lifted or cancelled, even when it
    // slides off. It still counts in _activePointers, so it keeps a press on a locked picture from
    // being held back.
    _rulerPointers.insert(event.pointerId);
    _rulerGesture->pointerDown(event.pointerId, event.globalPosition);
    return;
  }
  // A further pointer ends both a waiting press and a selection already shown on a locked picture.
  if (_activePointers.size() > 1) _clearLockedPictureInteraction();
  // The answer is kept rather than acted on at once, so that the pan under a locked zoom still
  // runs for fingers the tools do not get.
  const bool shortcutTap = _shortcutTaps.keepsFromTools(event);
  _handleLockedZoomPan();
  if (shortcutTap) {
    // A second finger makes it a shortcut tap: the tool lets go of the first.
    DrawingPointerEvent cancel = event;
    cancel.phase = DrawingPointerEvent::Phase::cancel;
    cancel.pointerId = _pointerPositions.front().first;
    cancel.globalPosition = _pointerPositions.front().second;
    // The first finger's local position is found from the difference of the global ones. With this
    // event at global (140, 150) and local (40, 50), a first finger at global (100, 120) gets
    // local (0, 20). This holds while local and global differ by a shift alone.
    cancel.position = event.position + (cancel.globalPosition - event.globalPosition);
    _currentTool()->pointerCancel(cancel);
    return;
  }
  if (_startLockedPicturePress(event)) return;
  _tapDownPosition = event.globalPosition;
  _tapDownTime = millisecondsOf(event);
  _tapMoved = false;
  _currentTool()->pointerDown(this, event, _settings.studySet, _settings.filePathName, *_controller,
                              _settings.viewportIndex);
}

void PdfView::_pointerMove(const DrawingPointerEvent& event) {
  if (!_activePointers.contains(event.pointerId)) return;
  // Ruler pointers are updated as well, before they branch off, so the list holds the latest place
  // of each pressed pointer.
  for (auto& [id, position] : _pointerPositions)
    if (id == event.pointerId) position = event.globalPosition;
  if (_rulerPointers.contains(event.pointerId)) {
    _rulerGesture->pointerMove(event.pointerId, event.globalPosition, size());
    return;
  }
  const bool shortcutTap = _shortcutTaps.keepsFromTools(event);
  _handleLockedZoomPan();
  if (shortcutTap) return;
  if (_pendingLockedPictureDown && _pendingLockedPictureDown->pointerId == event.pointerId) {
    // Small tremors within tapSlop leave the press waiting and tell the tool nothing.
    if (!isFartherThan(event.globalPosition, _pendingLockedPictureDown->globalPosition, tapSlop)) return;
    // Copied because the clearing below empties the optional. The tool then gets the original down
    // followed by this move, so its stroke starts where the finger landed and not where it left
    // the slop.
    const DrawingPointerEvent heldBack = *_pendingLockedPictureDown;
    _clearLockedPictureInteraction();
    _tapDownPosition = heldBack.globalPosition;
    _tapDownTime = millisecondsOf(heldBack);
    _currentTool()->pointerDown(this, heldBack, _settings.studySet, _settings.filePathName, *_controller,
                                _settings.viewportIndex);
  }
  // Once set, the flag stays for this press: moving away and coming back does not make it a tap
  // again. A press just replayed above is already past tapSlop here, so it does not count as a
  // light tap either.
  if (_tapDownPosition && isFartherThan(event.globalPosition, *_tapDownPosition, tapSlop)) _tapMoved = true;
  _currentTool()->pointerMove(event, _settings.filePathName, *_controller, _settings.viewportIndex);
}

void PdfView::_pointerUp(const DrawingPointerEvent& event) {
  if (!_activePointers.contains(event.pointerId)) return;
  // The pointer is taken out first, so the size checks below count those still pressed.
  _activePointers.erase(event.pointerId);
  std::erase_if(_pointerPositions, [&](const auto& entry) { return entry.first == event.pointerId; });
  if (_rulerPointers.erase(event.pointerId)) {
    _rulerGesture->pointerUp(event.pointerId);
    _resetTapTracking();
    if (_rulerPointers.empty()) _lockedZoomPanFocal.reset();
    return;
  }
  // Without two fingers the old midpoint means nothing; keeping it would make the page jump when
  // the next pair lands elsewhere.
  if (_pointerPositions.size() < 2) _lockedZoomPanFocal.reset();
  // The tool was not given this down, so it gets no up. Returning here also keeps the tap from
  // reaching the link handler.
  if (_pendingLockedPictureDown && _pendingLockedPictureDown->pointerId == event.pointerId) {
    // Lifting the finger keeps a shown selection; a press not yet done ends.
    _lockedPicturePressTimer.stop();
    _pendingLockedPictureDown.reset();
    _pendingLockedPicture.reset();
    return;
  }
  if (_shortcutTaps.keepsFromTools(event)) {
    _resetTapTracking();
    return;
  }
  // The link is asked before the tool sees the up, because a tap that opens a link must not also
  // draw or select. Without a local position the tap goes on to the tool.
  if (_isLightTap(event) && !_nativeLinkHandled && _environment.linkTap) {
    if (const auto local = _controller->globalToLocal(event.globalPosition)) {
      const PdfPointerDeviceKind kind = event.kind == PointerKind::touch    ? PdfPointerDeviceKind::touch
                                        : event.kind == PointerKind::mouse ? PdfPointerDeviceKind::mouse
                                        : event.kind == PointerKind::stylus ? PdfPointerDeviceKind::stylus
                                                                            : PdfPointerDeviceKind::invertedStylus;
      // The flag was false before the call, so the second operand matters only when something sets
      // it while linkTap runs.
      _nativeLinkHandled = _environment.linkTap(*local, kind) || _nativeLinkHandled;
    }
  }
  if (!_nativeLinkHandled) {
    _currentTool()->pointerUp(this, event, _settings.studySet, _settings.filePathName, *_controller,
                              _settings.viewportIndex);
    // Card selection by a tap joins here once cards can be hit-tested.
    _resetTapTracking();
    return;
  }
  qInfo().noquote() << QStringLiteral("[PdfNativeLink] pointer consumed; suppress tool and duplicate folira tap callback");
  // The tool has had a down and still waits for its end, so it gets a cancel in place of the up,
  // unless one was sent already. This must come before the reset, since the cancel takes its
  // position from the tap tracking.
  if (!_toolCancelledForNativeLink) _cancelToolForNativeLink();
  _resetTapTracking();
}

// Unlike a lift, a cancel also removes a locked picture's shown selection. The ruler has no cancel
// of its own here and is told of an up, and a pointer whose down was not recorded sends no cancel
// to the tool.
void PdfView::_pointerCancel(const DrawingPointerEvent& event) {
  _clearLockedPictureInteraction();
  _nativeLinkHandled = false;
  const bool known = _activePointers.erase(event.pointerId) > 0;
  std::erase_if(_pointerPositions, [&](const auto& entry) { return entry.first == event.pointerId; });
  if (_rulerPointers.erase(event.pointerId)) {
    _rulerGesture->pointerUp(event.pointerId);
    if (_rulerPointers.empty()) _lockedZoomPanFocal.reset();
    return;
  }
  const bool shortcutTap = _shortcutTaps.keepsFromTools(event);
  if (_pointerPositions.size() <= 1) _lockedZoomPanFocal.reset();
  _resetTapTracking();
  if (known && !shortcutTap) _currentTool()->pointerCancel(event);
}

void PdfView::_resetTapTracking() {
  _tapDownPosition.reset();
  _tapDownTime.reset();
  _tapMoved = false;
}

bool PdfView::_isLightTap(const DrawingPointerEvent& up) const {
  if (_tapMoved || !_tapDownPosition || !_tapDownTime) return false;
  // The lift is measured too, since it may lie farther away than the last move reported.
  if (isFartherThan(up.globalPosition, *_tapDownPosition, tapSlop)) return false;
  return DrawingInputPolicy::isTapGesture(*_tapDownPosition, *_tapDownTime, up.kind, millisecondsOf(up),
                                          up.globalPosition);
}

// Finds the page under the point, then the topmost object there, and returns it only if it is a
// locked picture. Null covers a point outside the document, between pages or over anything else.
std::shared_ptr<TextOrPictureEx> PdfView::_lockedPictureAt(QPointF global) const {
  const auto document = _controller->globalToDocument(global);
  if (!document) return nullptr;
  const auto& rects = _controller->layout().pageRects;
  const auto& pages = _controller->layout().orderedPages;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (!rects[i].contains(*document) || !pages || i >= pages->size()) continue;
    // Pages are counted from 1 for the controller, while the lists start at 0.
    const int position = static_cast<int>(i) + 1;
    TextOrPictureExList objects =
        _drawObjectController->getPageDrawInfo(_settings.filePathName, storedPageNumberOf(*(*pages)[i]));
    // The newest object lies on top.
    std::stable_sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) {
      return a->textOrPictureInfo.lastUpdateTime > b->textOrPictureInfo.lastUpdateTime;
    });
    for (const auto& object : objects) {
      const TextOrPictureInfo& record = object->textOrPictureInfo;
      if (!object->isVisable || record.positionType != EPositionType::pdfPage) continue;
      const QPointF center = _controller->defaultToDocument(QPointF(record.offsetX, record.offsetY), position);
      const QPointF relative = *document - center;
      // Turning the offset back by the object's angle allows a plain box test. For an object 100
      // wide and 40 high, turned by a quarter, a point 45 below the centre becomes local (45, 0):
      // inside, as 45 is at most 50. Unturned it would miss, as 45 exceeds 20. Points on the edge
      // count as inside.
      const double c = std::cos(-record.radian), s = std::sin(-record.radian);
      const QPointF local(relative.x() * c - relative.y() * s, relative.x() * s + relative.y() * c);
      if (std::abs(local.x()) > record.width / 2 || std::abs(local.y()) > record.height / 2) continue;
      // The topmost object decides: an unlocked one takes the press itself.
      return record.type == EDrawType::picture && record.isLocked ? object : nullptr;
    }
    // The first page holding the point ends the search, even when nothing on it was hit.
    return nullptr;
  }
  return nullptr;
}

// True means that the down is held back from the tool. An earlier selection is cleared before any
// test, so a press anywhere else dismisses it. The new pointer is already counted, hence the
// comparison with 1.
bool PdfView::_startLockedPicturePress(const DrawingPointerEvent& down) {
  _clearLockedPictureInteraction();
  if (!DrawingInputPolicy::shouldStartLockedPicturePress(down) || _activePointers.size() != 1) return false;
  auto picture = _lockedPictureAt(down.globalPosition);
  if (!picture) return false;
  _pendingLockedPictureDown = down;
  _pendingLockedPicture = std::move(picture);
  _lockedPicturePressTimer.start();
  return true;
}

void PdfView::_showLockedPicture(std::shared_ptr<TextOrPictureEx> picture) {
  _currentTool()->clearSelectionState(*_controller, _settings.viewportIndex);
  auto tool = _environment.makeLockedPictureTool ? _environment.makeLockedPictureTool() : nullptr;
  if (!tool) return;
  // This entry is matched by the leave in _clearLockedPictureInteraction, which finds the tool
  // through _lockedPictureTool.
  tool->entry();
  _lockedPictureTool = tool;
  tool->injectSingleSelection(_settings.studySet, _settings.viewportIndex, *_controller, std::move(picture));
  refresh();
}

void PdfView::_clearLockedPictureInteraction() {
  _lockedPicturePressTimer.stop();
  _pendingLockedPictureDown.reset();
  _pendingLockedPicture.reset();
  // The member is emptied before leave runs, so a nested call finds no tool and cannot leave it
  // twice.
  if (const auto tool = std::exchange(_lockedPictureTool, nullptr)) {
    tool->leave();
    refresh();
  }
}

// While the zoom is locked, two fingers can still shift the page: it follows the midpoint of the
// two pointers pressed longest. The first call with two fingers only notes the midpoint. If one
// finger then goes from (200, 100) to (220, 100) while the other rests at (100, 100), the midpoint
// goes from 150 to 160 and the page moves 10 to the right.
void PdfView::_handleLockedZoomPan() {
  const bool locked = _environment.isZoomLocked && _environment.isZoomLocked(_settings.viewportIndex);
  if (!locked || _pointerPositions.size() < 2) {
    _lockedZoomPanFocal.reset();
    return;
  }
  if (_environment.reportZoom) _environment.reportZoom(_settings.viewportIndex, _controller->currentZoom());
  const QPointF focal = (_pointerPositions[0].second + _pointerPositions[1].second) / 2;
  if (_lockedZoomPanFocal) {
    const QPointF delta = focal - *_lockedZoomPanFocal;
    if (QLineF(QPointF(), delta).length() > 0.01) {
      QTransform matrix = _controller->value();
      // Only the translation changes; scale and the other terms are carried over, which keeps the
      // zoom as locked.
      matrix.setMatrix(matrix.m11(), matrix.m12(), matrix.m13(), matrix.m21(), matrix.m22(), matrix.m23(),
                       matrix.m31() + delta.x(), matrix.m32() + delta.y(), matrix.m33());
      _controller->setValue(matrix);
    }
  }
  _lockedZoomPanFocal = focal;
}

// Changes no zoom itself; it only reports the current one when a zooming wheel turn meets a locked
// viewport.
void PdfView::handleWheel(Qt::KeyboardModifiers modifiers) {
  const bool zooming = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
  const bool locked = _environment.isZoomLocked && _environment.isZoomLocked(_settings.viewportIndex);
  if (zooming && locked && _controller->isReady() && _environment.reportZoom)
    _environment.reportZoom(_settings.viewportIndex, _controller->currentZoom());
}

void PdfView::_cancelToolForNativeLink() {
  _toolCancelledForNativeLink = true;
  const auto tool = _currentTool();
  if (tool->kind() == PageToolKind::extraction) tool->cancelActiveInteraction();
  // No real event is at hand, so one is made from the last down's kind and device and the place
  // where the tap began. Without a tracked tap it falls back to the origin.
  DrawingPointerEvent cancel{_lastPointerKind.value_or(PointerKind::touch),
                             DrawingPointerEvent::Phase::cancel,
                             _lastPointerDevice,
                             0,
                             _controller->globalToLocal(_tapDownPosition.value_or(QPointF())).value_or(QPointF()),
                             _tapDownPosition.value_or(QPointF()),
                             0,
                             0,
                             1,
                             Qt::NoButton,
                             std::chrono::microseconds(0)};
  tool->pointerCancel(cancel);
  _resetTapTracking();
  qInfo().noquote() << QStringLiteral("[PdfNativeLink] cancelled active tool interaction tool=%1 kind=%2")
                           .arg(static_cast<int>(tool->kind()))
                           .arg(static_cast<int>(cancel.kind));
}
