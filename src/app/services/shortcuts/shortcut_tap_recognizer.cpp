/*
 * Collects touches into an attempt that runs from the first finger down until no finger is left,
 * and decides only then whether it was a tap. Down, move and up events update a record per finger
 * and may mark the attempt failed, which holds until the next reset. _end asks _resolve for the
 * result before reset wipes the state. Timing prefers event timestamps and falls back on the
 * injected clock.
 */
#include "services/shortcuts/shortcut_tap_recognizer.h"

#include <QLineF>

#include <chrono>

namespace {

constexpr qint64 kStylusBlockUs = 1'200'000;
constexpr qint64 kMaxDurationUs = 700'000;
constexpr qint64 kMaxJoinUs = 500'000;
constexpr double kSlop = 18;
constexpr int kMaxFingers = 3;

}  // namespace

ShortcutTapRecognizer::ShortcutTapRecognizer(Clock clock) : _clock(std::move(clock)) {}

qint64 ShortcutTapRecognizer::steadyNow() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void ShortcutTapRecognizer::_fail(const QString& reason) {
  _failed = true;
  if (!_failureReason) _failureReason = reason;
}

void ShortcutTapRecognizer::handlePointerDown(const tk::PointerEventData& event) {
  if (event.kind != tk::PointerEventData::DeviceKind::touch) {
    _stylusPointers.insert(event.pointer);
    _lastStylusDown = _clock();
    _fail(QStringLiteral("非手指输入 %1，快捷手势只支持手指").arg(QLatin1String(event.kindName())));
    return;
  }
  const qint64 now = _clock();
  // Lifting a stylus leaves _failed set, so the first finger after the 1.2 s block clears it here.
  // This has to precede the stamps set below, which reset would erase.
  if (_active.isEmpty() && _lastStylusDown && now - *_lastStylusDown > kStylusBlockUs) reset();
  if (!_stylusPointers.isEmpty() || (_lastStylusDown && now - *_lastStylusDown <= kStylusBlockUs)) {
    _fail(QStringLiteral("触控笔书写期间或刚结束，禁止 touch 快捷手势"));
  }
  if (!_firstFingerDown) _firstFingerDown = now;
  if (!_firstDownStamp) _firstDownStamp = event.timestampUs;
  _lastFingerDown = now;
  _lastDownStamp = event.timestampUs;
  _active.insert(event.pointer);
  Tracked& finger = _tracked[event.pointer];
  finger = Tracked{event.position, event.size, event.size, event.radiusMajor};
  _contactTest(finger, event.pointer, event.size, event.radiusMajor);
  _mostFingersDown = std::max(_mostFingersDown, int(_active.size()));
  // _tracked keeps lifted fingers too, so a fourth pointer fails the attempt even when fewer than
  // four are down at once.
  if (_tracked.size() > kMaxFingers) _fail(QStringLiteral("指针数量超过 3 个"));
}

void ShortcutTapRecognizer::handlePointerMove(const tk::PointerEventData& event) {
  const auto found = _tracked.find(event.pointer);
  if (found == _tracked.end()) return;
  _contactTest(*found, event.pointer, event.size, event.radiusMajor);
  _testDistance(*found, event.pointer, event.position, " 移动距离 ");
}

std::optional<ShortcutGestureKind> ShortcutTapRecognizer::handlePointerUp(const tk::PointerEventData& event) {
  return _end(event, true);
}

std::optional<ShortcutGestureKind> ShortcutTapRecognizer::handlePointerCancel(const tk::PointerEventData& event) {
  return _end(event, false);
}

std::optional<ShortcutGestureKind> ShortcutTapRecognizer::_end(const tk::PointerEventData& event, bool lifted) {
  if (event.kind != tk::PointerEventData::DeviceKind::touch) {
    _stylusPointers.remove(event.pointer);
    return std::nullopt;
  }
  // A lift is tested once more because its position and contact may differ from the last move
  // event; a cancel skips both tests.
  if (const auto found = _tracked.find(event.pointer); lifted && found != _tracked.end()) {
    _contactTest(*found, event.pointer, event.size, event.radiusMajor);
    _testDistance(*found, event.pointer, event.position, " 抬起距离 ");
  }
  _active.remove(event.pointer);
  _lastUpStamp = event.timestampUs;
  if (!_active.isEmpty()) return std::nullopt;
  const std::optional<ShortcutGestureKind> kind = _resolve();
  reset();
  return kind;
}

// Measures the straight line from the touch-down point, not the path length. Exactly 18 still
// passes, and moving back later does not undo a failure.
void ShortcutTapRecognizer::_testDistance(const Tracked& finger, int pointer, QPointF position, const char* what) {
  const double distance = QLineF(finger.downPosition, position).length();
  if (distance > kSlop) {
    _fail(QStringLiteral("指针 %1%2%3 超过阈值 18.0").arg(pointer).arg(QString::fromUtf8(what)).arg(distance, 0, 'f', 1));
  }
}

// Compares the largest values seen so far, so a contact that shrinks again stays suspect. One that
// lands at size 0.08 counts as growing at 0.25 (0.17 more, and above 3 × 0.08 = 0.24) but not at
// 0.20; one that lands at 0.04 already does at 0.10. The verdict goes to _palmSuspected, which
// rules out a gesture but is not read by shouldSuppressToolEvents.
void ShortcutTapRecognizer::_contactTest(Tracked& finger, int pointer, double size, double radius) {
  finger.largestSize = std::max(finger.largestSize, size);
  finger.largestRadius = std::max(finger.largestRadius, radius);
  const bool large = finger.largestSize >= 0.35 || finger.largestRadius >= 40 ||
                     (finger.largestSize <= 0.01 && finger.largestRadius >= 31);
  const bool growing = finger.largestSize - finger.sizeAtDown >= 0.05 &&
                       (finger.sizeAtDown <= 0.05 || (finger.sizeAtDown > 0 && finger.largestSize >= 3 * finger.sizeAtDown));
  if (!large && !growing) return;
  _palmSuspected = true;
  if (!_failureReason) {
    _failureReason = QStringLiteral("疑似手掌接触: pointer=%1 size=%2 radiusMajor=%3")
                         .arg(pointer)
                         .arg(finger.largestSize, 0, 'f', 3)
                         .arg(finger.largestRadius, 0, 'f', 1);
  }
}

std::optional<ShortcutGestureKind> ShortcutTapRecognizer::_resolve() const {
  if (_failed || _palmSuspected || !_firstFingerDown || !_lastFingerDown) return std::nullopt;
  // Timestamps count only when the last up is later than the first down; otherwise the clock is
  // read now. Stamps 650 ms apart pass, 750 ms apart fail.
  const qint64 duration = _firstDownStamp && _lastUpStamp && *_firstDownStamp < *_lastUpStamp
                              ? *_lastUpStamp - *_firstDownStamp
                              : _clock() - *_firstFingerDown;
  if (duration > kMaxDurationUs) return std::nullopt;
  const qint64 join = _firstDownStamp && _lastDownStamp && *_lastDownStamp >= *_firstDownStamp
                          ? *_lastDownStamp - *_firstDownStamp
                          : *_lastFingerDown - *_firstFingerDown;
  if (join > kMaxJoinUs) return std::nullopt;
  if (_tracked.size() == 2 && _mostFingersDown == 2) return ShortcutGestureKind::twoFingerTap;
  // The three fingers need not all be down together: two down, one of them up, then a third down
  // gives three tracked and at most two at once, which still counts.
  if (_tracked.size() == 3 && _mostFingersDown >= 2) return ShortcutGestureKind::threeFingerTap;
  return std::nullopt;
}

void ShortcutTapRecognizer::reset() {
  _tracked.clear();
  _active.clear();
  _stylusPointers.clear();
  _failed = false;
  _mostFingersDown = 0;
  _firstFingerDown.reset();
  _lastFingerDown.reset();
  _firstDownStamp.reset();
  _lastDownStamp.reset();
  _lastUpStamp.reset();
  _failureReason.reset();
  _palmSuspected = false;
  _lastStylusDown.reset();
}
