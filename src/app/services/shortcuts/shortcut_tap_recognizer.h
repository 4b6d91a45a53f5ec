#pragma once

#include "models/shortcut_gesture_kind.h"
#include "toolkit/ui/pointer_event_data.h"

#include <QHash>
#include <QPointF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// Recognises the two- and three-finger taps on a canvas, which feeds it
// every pointer event before its tools. Only fingers count: a stylus or a
// mouse fails the attempt, and so do touches while a stylus is down or
// within 1.2 s of it going down, a contact as large or growing as a palm,
// more than three fingers, a finger moving more than 18 px, an attempt
// longer than 700 ms and a finger joining more than 500 ms after the first.
class ShortcutTapRecognizer {
 public:
  // Microseconds of a steady clock.
  using Clock = std::function<qint64()>;

  explicit ShortcutTapRecognizer(Clock clock = steadyNow);

  void handlePointerDown(const tk::PointerEventData& event);
  void handlePointerMove(const tk::PointerEventData& event);
  // The gesture when this event ended the attempt.
  std::optional<ShortcutGestureKind> handlePointerUp(const tk::PointerEventData& event);
  std::optional<ShortcutGestureKind> handlePointerCancel(const tk::PointerEventData& event);

  // The touches belong to a shortcut attempt and are kept from the tools.
  bool shouldSuppressToolEvents() const { return !_failed && _mostFingersDown > 1 && !_tracked.isEmpty(); }
  bool hasActivePointers() const { return !_active.isEmpty(); }
  void reset();
  // The first reason the attempt failed, for diagnostics.
  const std::optional<QString>& failureReason() const { return _failureReason; }

  static qint64 steadyNow();

 private:
  struct Tracked {
    QPointF downPosition;
    double sizeAtDown = 0;
    double largestSize = 0;
    double largestRadius = 0;
  };

  std::optional<ShortcutGestureKind> _end(const tk::PointerEventData& event, bool lifted);
  void _contactTest(Tracked& finger, int pointer, double size, double radius);
  void _testDistance(const Tracked& finger, int pointer, QPointF position, const char* what);
  std::optional<ShortcutGestureKind> _resolve() const;
  void _fail(const QString& reason);

  Clock _clock;
  QHash<int, Tracked> _tracked;
  QSet<int> _active;
  QSet<int> _stylusPointers;
  bool _failed = false;
  int _mostFingersDown = 0;
  std::optional<qint64> _firstFingerDown;
  std::optional<qint64> _lastFingerDown;
  std::optional<qint64> _firstDownStamp;
  std::optional<qint64> _lastDownStamp;
  std::optional<qint64> _lastUpStamp;
  std::optional<QString> _failureReason;
  bool _palmSuspected = false;
  std::optional<qint64> _lastStylusDown;
};
