/*
 * Collects laser pointer trails for each viewport, fades them after the pointer lifts and paints
 * them over the page. A press opens a trail and moves feed it; a lift, a cancel or a second finger
 * ends it and starts the viewport's fade clock. A press before the fade is over clears that clock,
 * so the older trails return to full opacity and later fade together with the new one. One timer
 * serves all viewports, and _changed raises the revision and refreshes their viewers.
 */
#include "pages/study/state_machine/tool_laser_pointer.h"

#include "controllers/draw_controller.h"
#include "controllers/laser_pointer_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/state_machine/shared_viewer_of.h"
#include "toolkit/di/container.h"
#include "base/registered_controller.h"
#include "utils/drawing_input_policy.h"

#include <cmath>

namespace {

// Milliseconds from the clock of the pointer events. The fade uses just the difference between two
// readings, so the starting point does not matter.
ToolLaserPointer::Clock steadyClock() {
  return [] { return std::chrono::duration_cast<std::chrono::milliseconds>(DrawingPointerEvent::now()).count(); };
}

}  // namespace

ToolLaserPointer::ToolLaserPointer(Clock clock)
    : ToolLaserPointer(tk::Container::instance().find<DrawController>(),
                       tk::Container::instance().find<LaserPointerController>(), std::move(clock)) {}

// An empty clock falls back to steadyClock; a given one decides how fast trails fade.
ToolLaserPointer::ToolLaserPointer(std::shared_ptr<DrawController> drawController,
                                   std::shared_ptr<LaserPointerController> settings, Clock clock)
    : _drawController(std::move(drawController)),
      _settings(std::move(settings)),
      _documents(registeredController<DocumentController>()),
      _clock(clock ? std::move(clock) : steadyClock()) {
  _fadeTimer.setInterval(fadeTickMs);
  // The lambda holds this, so the tool must stay at its address. The connection ends with the
  // timer, which is a member.
  QObject::connect(&_fadeTimer, &QTimer::timeout, [this] { fadeTick(); });
}

// Asked on press and move but not on lift, so a pointer accepted before the draw mode changed is
// still released.
bool ToolLaserPointer::_shouldHandle(PointerKind kind) const {
  return DrawingInputPolicy::shouldHandleDrawingPointer(_drawController->drawMode.value(), kind);
}

void ToolLaserPointer::pointerDown(QWidget*, const DrawingPointerEvent& event, const StudySet&,
                                   const QString& filePathName, PdfViewerController& controller, int viewportIndex) {
  if (!_shouldHandle(event.kind)) return;
  ViewportInfo& info = _viewports[viewportIndex];
  info.viewer = sharedViewerOf(_documents.get(), filePathName, controller);
  info.filePathName = filePathName;
  info.pointers.insert(event.pointerId);
  if (info.pointers.size() == 1) {
    controller.setEnablePan(false);
    // A repeated press of the same pointer leaves the set at one entry and must not open a second
    // trail.
    if (!info.activePointer) {
      info.fadeStart.reset();
      info.activePointer = event.pointerId;
      // Colour, width and mode are copied into the trail, so a changed setting affects later
      // trails and not those already drawn.
      info.trails.push_back({{event.globalPosition},
                             QColor::fromRgba(_settings->color.value()),
                             _settings->strokeWidth.value(),
                             _settings->mode.value()});
      // Finishing the trail starts the timer again. Opacity comes from the clock and not from
      // counted ticks, so the pause does not lengthen a fade.
      _fadeTimer.stop();
    }
  } else {
    // Two fingers pan and zoom the page.
    info.multiTouch = true;
    _finishTrail(info);
    controller.setEnablePan(true);
  }
  _changed();
}

void ToolLaserPointer::pointerMove(const DrawingPointerEvent& event, const QString&, PdfViewerController&,
                                   int viewportIndex) {
  const auto found = _viewports.find(viewportIndex);
  if (found == _viewports.end()) return;
  ViewportInfo& info = found->second;
  // After a second finger or a lift no pointer is active, and an empty activePointer matches no
  // id.
  if (info.multiTouch || !_shouldHandle(event.kind) || info.activePointer != event.pointerId || info.trails.empty())
    return;
  LaserPointerTrace& trail = info.trails.back();
  // A dot trail holds the latest position alone; other modes keep the whole path.
  if (trail.mode == LaserPointerMode::dot) trail.points.clear();
  trail.points.push_back(event.globalPosition);
  _changed();
}

void ToolLaserPointer::pointerUp(QWidget*, const DrawingPointerEvent& event, const StudySet&, const QString&,
                                 PdfViewerController& controller, int viewportIndex) {
  const auto found = _viewports.find(viewportIndex);
  if (found == _viewports.end()) return;
  ViewportInfo& info = found->second;
  info.pointers.erase(event.pointerId);
  if (info.activePointer == event.pointerId) {
    _finishTrail(info);
    _changed();
  }
  // The finger that remains does not draw on, because _finishTrail cleared the active pointer and
  // only a press sets it.
  if (info.pointers.size() <= 1) info.multiTouch = false;
  if (info.pointers.empty()) controller.setEnablePan(true);
}

// A cancel names no viewport, so all are searched, and pan is given back through the remembered
// viewer.
void ToolLaserPointer::pointerCancel(const DrawingPointerEvent& event) {
  for (auto& [index, info] : _viewports) {
    if (!info.pointers.erase(event.pointerId)) continue;
    if (info.activePointer == event.pointerId) _finishTrail(info);
    if (info.pointers.size() <= 1) info.multiTouch = false;
    if (info.pointers.empty()) _enablePan(info);
  }
  _changed();
}

void ToolLaserPointer::leave() {
  _fadeTimer.stop();
  // The viewers are reached through these entries, so pan must be restored before the map is
  // cleared.
  for (auto& [index, info] : _viewports) _enablePan(info);
  _viewports.clear();
  _changed();
}

void ToolLaserPointer::_finishTrail(ViewportInfo& info) {
  info.activePointer.reset();
  if (info.trails.empty()) return;
  info.fadeStart = _clock();
  _startFade();
}

void ToolLaserPointer::_startFade() {
  // Starting a running timer would restart its interval and delay the tick other viewports wait
  // for.
  if (!_fadeTimer.isActive()) _fadeTimer.start();
}

// Gives 0 without trails and 1 while no fade has begun. Otherwise the elapsed time is set against
// the lifetime, for example 1500 ms for a duration of 1.5 seconds.
double ToolLaserPointer::_opacityOf(const ViewportInfo& info) const {
  if (info.trails.empty()) return 0;
  if (!info.fadeStart) return 1;
  const int lifetimeMs = static_cast<int>(std::lround(_settings->durationSeconds.value() * 1000));
  return LaserPointerPaintHelper::opacityForElapsed(lifetimeMs, static_cast<int>(_clock() - *info.fadeStart));
}

void ToolLaserPointer::fadeTick() {
  bool running = false;
  for (auto& [index, info] : _viewports) {
    if (info.trails.empty()) continue;
    if (_opacityOf(info) > 0 || info.activePointer) {
      running = true;
      continue;
    }
    // Must come before the reset, which drops the viewer; _changed could no longer reach it to
    // wipe the last faint trail.
    if (const auto viewer = info.viewer.lock()) viewer->pdfDrawRefresh();
    info = ViewportInfo{};
  }
  if (!running) _fadeTimer.stop();
  _changed();
}

// Trails belong to the document they were drawn on, so a viewport asked about another file gets
// none.
std::vector<LaserPointerTrace> ToolLaserPointer::getViewportTraces(int viewportIndex,
                                                                   const QString& filePathName) const {
  const auto found = _viewports.find(viewportIndex);
  if (found == _viewports.end() || found->second.filePathName != filePathName) return {};
  return found->second.trails;
}

double ToolLaserPointer::getViewportOpacity(int viewportIndex, const QString& filePathName) const {
  const auto found = _viewports.find(viewportIndex);
  if (found == _viewports.end() || found->second.filePathName != filePathName) return 0;
  return _opacityOf(found->second);
}

void ToolLaserPointer::drawViewportOverlay(QPainter& canvas, QSizeF, const QString& filePathName,
                                           PdfViewerController& controller, int viewportIndex, bool, bool) const {
  std::vector<LaserPointerTrace> traces = getViewportTraces(viewportIndex, filePathName);
  if (traces.empty()) return;
  // Trails are kept in screen positions and painted where they were drawn.
  for (LaserPointerTrace& trace : traces) {
    // Works on the copy, so the stored points stay in screen positions. Points the viewer cannot
    // map are left out.
    std::vector<QPointF> local;
    for (const QPointF& point : trace.points)
      if (const auto mapped = controller.globalToLocal(point)) local.push_back(*mapped);
    trace.points = std::move(local);
  }
  LaserPointerPaintHelper::paintTraces(canvas, traces, getViewportOpacity(viewportIndex, filePathName));
}

void ToolLaserPointer::_changed() {
  revision.set(revision.value() + 1);
  for (const auto& [index, info] : _viewports)
    if (const auto viewer = info.viewer.lock()) viewer->pdfDrawRefresh();
}

void ToolLaserPointer::_enablePan(const ViewportInfo& info) {
  // The viewer may be gone or not ready by now, since this runs outside its own pointer events.
  if (const auto viewer = info.viewer.lock(); viewer && viewer->isReady()) viewer->setEnablePan(true);
}
