/*
 * Turns pen events on a line edit into typed text. The event filter gathers the points of one
 * stroke from press to release, and the end of the stroke decides whether it was a tap or writing.
 * Written strokes pile up in a burst, and each one restarts a single-shot timer; when it runs out,
 * the whole burst goes to the recogniser at once. A press stops the timer, so a burst is not sent
 * in the middle of a stroke.
 */
#include "pages/study/search_field_handwriting.h"

#include "controllers/beautified_handwriting_recognition_service.h"
#include "database/models/draw_path.h"
#include "folira/drawpath/stroke_point_list.h"
#include "toolkit/async/detach.h"

#include <QLineEdit>
#include <QPointer>
#include <QTabletEvent>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <utility>

const QString SearchFieldHandwriting::unavailableNotice = QStringLiteral("该功能暂不可用");

// Being a child of the field, this object is deleted along with it and needs no other owner.
SearchFieldHandwriting::SearchFieldHandwriting(QLineEdit& field,
                                               std::shared_ptr<BeautifiedHandwritingRecognitionService> recognition,
                                               Notice notice)
    : QObject(&field), _field(field), _recognition(std::move(recognition)), _notice(std::move(notice)) {
  _pause.setSingleShot(true);
  _pause.setInterval(pauseMs);
  connect(&_pause, &QTimer::timeout, this,
          [this] { tk::detach(_recognizeBurstAsync(), QStringLiteral("recognising handwriting in the search field")); });
  field.installEventFilter(this);
}

bool SearchFieldHandwriting::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched != &_field ||
      (type != QEvent::TabletPress && type != QEvent::TabletMove && type != QEvent::TabletRelease)) {
    return QObject::eventFilter(watched, event);
  }
  auto* tablet = static_cast<QTabletEvent*>(event);
  // Qt makes mouse events out of tablet events that nobody accepts, so each pen event is accepted
  // before the cases are told apart, and true is returned even for a move that belongs to no
  // stroke.
  tablet->accept();
  const QPointF at = tablet->position();
  const DrawPoint point{.x = at.x(), .y = at.y(), .pressure = tablet->pressure()};
  if (type == QEvent::TabletPress) {
    _pause.stop();
    _stroke = {point};
    _pressedAt = at;
    _writing = false;
  } else if (type == QEvent::TabletMove && !_stroke.empty()) {
    _stroke.push_back(point);
    const QPointF moved = at - _pressedAt;
    // Distance is taken from the press point, and once passed it sticks. A press at (10, 10) moved
    // to (12, 13) is about 3.6 away and still a tap; at (13, 14) it is 5 away and writing, even if
    // the pen then returns to its start.
    _writing = _writing || std::hypot(moved.x(), moved.y()) > writingDistance;
  } else if (type == QEvent::TabletRelease && !_stroke.empty()) {
    _endStroke(at);
  }
  return true;
}

void SearchFieldHandwriting::_endStroke(QPointF at) {
  std::vector<DrawPoint> stroke = std::move(_stroke);
  // A moved-from vector has no promised content, and the event filter takes an empty stroke to
  // mean that the pen is up.
  _stroke.clear();
  _field.setFocus(Qt::OtherFocusReason);
  if (!_writing) {
    _field.setCursorPosition(_field.cursorPositionAt(at.toPoint()));
    // The press of this tap stopped the timer, so strokes still waiting need it started again or
    // they would stay unrecognised until more writing.
    if (!_burst.empty()) _pause.start();
    return;
  }
  // Strokes are dropped here without a recogniser, so the burst stays empty and the recognising
  // coroutine can use the pointer unchecked.
  if (!_recognition) {
    if (_notice) _notice(unavailableNotice);
    return;
  }
  _burst.push_back(std::move(stroke));
  _pause.start();
}

QCoro::Task<void> SearchFieldHandwriting::_recognizeBurstAsync() {
  if (_burst.empty()) co_return;
  // The field and this object may be gone when the result arrives. The guards and the copies live
  // in the coroutine's frame, and no member is touched after the wait.
  const QPointer<QLineEdit> field(&_field);
  const QPointer<SearchFieldHandwriting> self(this);
  const auto recognition = _recognition;
  const Notice notice = _notice;
  // The burst is emptied before the wait, so strokes written meanwhile start a new burst instead
  // of being sent twice.
  auto recognizing = recognition->recognizeAsync(strokesOf(std::exchange(_burst, {})));
  const BeautifiedHandwritingRecognitionResult result = co_await recognizing;
  if (!self || !field) co_return;
  if (result.message && notice) notice(*result.message);
  // The field holds one line.
  QString text = result.text;
  text.replace(u'\n', u' ');
  // The text lands at the cursor as it is when the result arrives, replacing any selection. A
  // result of blanks alone is dropped, as it would otherwise wipe that selection.
  if (!text.trimmed().isEmpty()) field->insert(text);
}

// Each stroke becomes a record with points relative to its bounding box: (10, 20) and (14, 26) are
// stored as (0, 0) and (4, 6), with offset (10, 20), width 4 and height 6. A stroke must hold at
// least one point, since the extremes are dereferenced; those gathered here start with the press
// point.
std::vector<std::shared_ptr<DrawPath>> SearchFieldHandwriting::strokesOf(
    const std::vector<std::vector<DrawPoint>>& burst) {
  std::vector<std::shared_ptr<DrawPath>> strokes;
  for (const std::vector<DrawPoint>& points : burst) {
    const auto [minX, maxX] = std::minmax_element(points.begin(), points.end(),
                                                  [](const DrawPoint& a, const DrawPoint& b) { return a.x < b.x; });
    const auto [minY, maxY] = std::minmax_element(points.begin(), points.end(),
                                                  [](const DrawPoint& a, const DrawPoint& b) { return a.y < b.y; });
    std::vector<DrawPoint> relative;
    relative.reserve(points.size());
    for (const DrawPoint& point : points) relative.push_back(point.copyWith(point.x - minX->x, point.y - minY->y));
    strokes.push_back(std::make_shared<DrawPath>(DrawPath::Init{
        .id = QUuid::createUuid().toString(QUuid::WithoutBraces),
        .studySetId = {},
        .filePathName = {},
        .layerId = {},
        .pageNumber = 1,
        .brushType = EBrushType::pen,
        .pathType = EPathType::path,
        .color = qRgb(0, 0, 0),
        .baseStrokeWidth = 1,
        .opacity = 255,
        .points = StrokePointList::fromDrawPoints(relative),
        .positionType = EPositionType::canvas,
        .offsetXOfPage = minX->x,
        .offsetYOfPage = minY->y,
        .width = maxX->x - minX->x,
        .height = maxY->y - minY->y}));
  }
  return strokes;
}
