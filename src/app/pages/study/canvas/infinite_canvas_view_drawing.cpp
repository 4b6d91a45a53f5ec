// Pen, ballpoint and marker strokes: the live preview while the pointer
// writes, one stored stroke on release.
#include "controllers/draw_controller.h"
#include "controllers/path_setting.h"
#include "pages/command/command_manager.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "utils/drawing_input_policy.h"
#include "utils/stylus_pressure_resolver.h"

#include <QLineF>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

DrawToolType drawToolOf(InfiniteCanvasToolType tool) {
  switch (tool) {
    case InfiniteCanvasToolType::ballPointPen:
      return DrawToolType::ballPointPen;
    case InfiniteCanvasToolType::marker:
      return DrawToolType::marker;
    default:
      return DrawToolType::pen;
  }
}

// Pressure reported by pointers without a pressure sensor of their own.
constexpr double kFullPressure = 1;
// 1/160 inch per millimetre: the travel unit of the pen's speed response.
constexpr double kTravelPerMillimetre = 160 / 25.4;

}  // namespace

double InfiniteCanvasView::_resolveCanvasPressure(InfiniteCanvasToolType tool, const DrawingPointerEvent& event) const {
  if (tool != InfiniteCanvasToolType::pen) return kFullPressure;
  double raw = kFullPressure;
  if (isStylus(event.kind)) {
    raw = StylusPressureResolver::instance().resolveValues(event.deviceId, event.pressure, event.pressureMax,
                                                            event.pressureMin);
  }
  if (!_interaction.fountainResponse) return raw;
  return _interaction.fountainResponse->resolve(raw, _interaction.lastSampleTravel);
}

void InfiniteCanvasView::_beginStroke(const DrawingPointerEvent& event, InfiniteCanvasToolType tool) {
  if (!_drawController) return;
  const auto point = _globalToCanvas(event.globalPosition);
  if (!point) return;
  _frozenStrokeMapper.reset();
  if (const auto mapper = FrozenStrokeCoordinateMapper::capture(
          [this](QPointF global) { return _globalToCanvas(global); }, event.globalPosition))
    _frozenStrokeMapper.emplace(*mapper);
  const PathSetting& setting = _drawController->getPathSettingByTool(drawToolOf(tool));
  _interaction.liveStrokeSetting = CanvasStrokeStyle{.color = setting.color.value(),
                                                     .strokeWidth = setting.strokeWidth.value(),
                                                     .opacity = setting.opacity.value(),
                                                     .traceCalmness = setting.traceCalmness.value(),
                                                     .brushType = brushTypeOfTool(drawToolOf(tool))};
  _beginDrawingPreview();
  _interaction.lastSampleOffset = *point;
  _interaction.lastSampleTravel.reset();
  if (tool == InfiniteCanvasToolType::pen) {
    _interaction.fountainResponse =
        FountainStrokeResponse::forWriting(setting.penPressureFactor.value(), setting.penSpeedFactor.value());
    _interaction.livePoints = StrokePointList::make();
    _interaction.fountainSampler =
        std::make_unique<FountainDistanceSampler>(_effectiveCanvasDisplayScale(), _interaction.livePoints);
    _interaction.fountainSampler->add({point->x(), point->y(), _resolveCanvasPressure(tool, event)});
  } else {
    _interaction.fountainResponse.reset();
    _interaction.fountainSampler.reset();
    _interaction.livePoints = StrokePointList::make({{point->x(), point->y(), kFullPressure}});
  }
  _requestLiveStrokeRepaint();
}

void InfiniteCanvasView::_extendStroke(const DrawingPointerEvent& event, InfiniteCanvasToolType tool) {
  if (!_interaction.liveStrokeId) return;
  const std::optional<QPointF> point =
      _frozenStrokeMapper ? std::optional(_frozenStrokeMapper->mapGlobalToCanvas(event.globalPosition))
                          : _globalToCanvas(event.globalPosition);
  if (!point) return;
  if (tool == InfiniteCanvasToolType::pen && _interaction.lastSampleOffset) {
    _interaction.lastSampleTravel = QLineF(*_interaction.lastSampleOffset, *point).length() * kTravelPerMillimetre;
    _interaction.lastSampleOffset = *point;
  }
  const double pressure = _resolveCanvasPressure(tool, event);
  StrokePointList& points = *_interaction.livePoints;
  if (_interaction.fountainSampler) {
    _interaction.fountainSampler->add({point->x(), point->y(), pressure});
  } else if (!points.empty() && points.back().x == point->x() && points.back().y == point->y()) {
    // A repeated position only averages the pressure.
    const StrokePoint last = points.back();
    points.removeLast();
    points.append({last.x, last.y, (last.pressure + pressure) / 2});
  } else {
    points.append({point->x(), point->y(), pressure});
  }
  _requestLiveStrokeRepaint();
}

void InfiniteCanvasView::_beginDrawingPreview() {
  _interaction.liveStrokeId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  ++_interaction.liveStrokeRevision;
}

void InfiniteCanvasView::_clearDrawingPreview() {
  _interaction.livePoints = StrokePointList::make();
  _interaction.fountainSampler.reset();
  _interaction.fountainResponse.reset();
  _interaction.liveStrokeId.reset();
  _interaction.liveStrokeSetting.reset();
  ++_interaction.liveStrokeRevision;
}

// An older commit never clears a newer preview.
void InfiniteCanvasView::_finishDrawingPreviewSession(const std::optional<QString>& sessionId) {
  if (!sessionId || _interaction.liveStrokeId != sessionId) return;
  _clearDrawingPreview();
  _repaint();
}

// One repaint a frame while the pen writes, of the live stroke's area only.
void InfiniteCanvasView::_requestLiveStrokeRepaint() {
  ++_interaction.liveStrokeRevision;
  if (_liveRepaintPending || _isDisposed || _interaction.livePoints->empty()) return;
  _liveRepaintPending = true;
  update();
}

std::shared_ptr<DrawPath> InfiniteCanvasView::_buildCommittedStroke(InfiniteCanvasToolType tool,
                                                                    const QString& layerId) const {
  const StrokePointList& live = *_interaction.livePoints;
  if (live.empty() || !_interaction.liveStrokeSetting) return nullptr;
  const QRectF box = live.extent().box;
  std::vector<StrokePoint> relative;
  relative.reserve(live.size());
  for (const StrokePoint& p : live.points()) relative.push_back({p.x - box.left(), p.y - box.top(), p.pressure});
  const CanvasStrokeStyle& style = *_interaction.liveStrokeSetting;
  const QDateTime now = QDateTime::currentDateTime();
  return std::make_shared<DrawPath>(DrawPath::Init{
      .id = QUuid::createUuid().toString(QUuid::WithoutBraces),
      .studySetId = _studySetId(),
      .filePathName = _params.filePathName,
      .layerId = layerId,
      .pageNumber = 1,
      .brushType = style.brushType,
      .pathType = EPathType::path,
      .color = style.color,
      .baseStrokeWidth = style.strokeWidth,
      .opacity = style.opacity,
      .points = StrokePointList::make(std::move(relative)),
      .positionType = EPositionType::canvas,
      .offsetXOfPage = box.left(),
      .offsetYOfPage = box.top(),
      .width = box.width(),
      .height = box.height(),
      .strokeAlgorithmVersion = tool == InfiniteCanvasToolType::pen ? 2 : 0,
      .traceCalmness = style.traceCalmness,
      .creationTime = now,
      .lastUpdateTime = now});
}

// The preview stays until the add has finished, so the stroke never
// blinks; a release that stores nothing ends its session at once.
QCoro::Task<void> InfiniteCanvasView::_commitDrawPathAsync(InfiniteCanvasToolType tool, bool isTap, PointerKind kind) {
  QPointer<InfiniteCanvasView> self(this);
  const auto session = _interaction.liveStrokeId;
  const DrawMode mode = _drawController ? _drawController->drawMode.value() : DrawMode::stylus;
  std::shared_ptr<DrawPath> stroke;
  if (session && DrawingInputPolicy::shouldCommitStrokeOnPointerUp(mode, isTap, kind)) {
    if (const auto layerId = _requireWritableLayerId()) stroke = _buildCommittedStroke(tool, *layerId);
  }
  if (!stroke || !_commandManager) {
    _finishDrawingPreviewSession(session);
    co_return;
  }
  bool stored = false;
  try {
    stored = co_await _commandManager->commandAddDrawPathAsync({stroke});
  } catch (const std::exception& error) {
    qWarning().noquote() << "[InfiniteCanvasView] storing a stroke failed:" << error.what();
  }
  if (!self) co_return;
  ++_settledCommits;
  _finishDrawingPreviewSession(session);
  if (!stored) _showNotice(strokeFailedMessage);
}
