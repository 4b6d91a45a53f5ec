/*
 * Checks how a stream of pointer events is recognized as a two or three finger tap. Scripted steps
 * go through play, which drives the clock and the event stamps together and returns the answer to
 * the last lift or cancel. A second test feeds a recognizer directly to see when the drawing tools
 * are kept from the touches. An attempt that has failed once, by movement, time or contact, stays
 * failed until its fingers are gone.
 */
#include "services/shortcuts/shortcut_tap_recognizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Type = tk::PointerEventData::Type;
using Kind = tk::PointerEventData::DeviceKind;

// One event of a scripted gesture: at a time in ms (event stamp and clock),
// pointer, where, and the contact size and radius.
struct Step {
  int ms;
  Type type;
  int pointer;
  double x = 0;
  Kind kind = Kind::touch;
  // The defaults describe a contact that passes as a fingertip, so a case only spells out the
  // value that is meant to fail it.
  double size = 0;
  double radius = 10;
};

std::optional<ShortcutGestureKind> play(const std::vector<Step>& steps) {
  qint64 now = 0;
  ShortcutTapRecognizer recognizer([&now] { return now; });
  std::optional<ShortcutGestureKind> last;
  for (const Step& step : steps) {
    // Steps are in milliseconds, the recognizer works in microseconds.
    now = qint64(step.ms) * 1000;
    tk::PointerEventData event;
    event.type = step.type;
    event.kind = step.kind;
    event.pointer = step.pointer;
    event.position = {step.x, 0};
    event.size = step.size;
    event.radiusMajor = step.radius;
    event.timestampUs = now;
    switch (step.type) {
      case Type::down:
        recognizer.handlePointerDown(event);
        break;
      case Type::move:
        recognizer.handlePointerMove(event);
        break;
      case Type::up:
        // Each lift overwrites the answer before it, so a tap has to be reported at the lift of
        // the last finger; one reported earlier would be lost here.
        last = recognizer.handlePointerUp(event);
        break;
      default:
        last = recognizer.handlePointerCancel(event);
        break;
    }
  }
  return last;
}

TEST(ShortcutTapRecognizer, TellsTwoAndThreeFingerTapsFromEverythingElse) {
  const auto two = ShortcutGestureKind::twoFingerTap;
  const auto three = ShortcutGestureKind::threeFingerTap;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::optional<ShortcutGestureKind> expected;
  };
  // The limits show in pairs. A move of 18 px still passes and 18.5 px fails, even though that
  // finger lifts at its starting point again. Fingers are counted over the whole attempt and not
  // at one moment: a third may land after the first has lifted, and a fourth spoils the tap
  // although only three are down. After a stylus lifts, touches 900 ms later are refused and those
  // 1200 ms later are accepted.
  const std::vector<Case> cases = {
      {"two fingers", {{0, Type::down, 1}, {100, Type::down, 2}, {300, Type::up, 1}, {350, Type::up, 2}}, two},
      {"three fingers", {{0, Type::down, 1}, {50, Type::down, 2}, {90, Type::down, 3}, {300, Type::up, 1},
                         {310, Type::up, 2}, {320, Type::up, 3}}, three},
      {"the first lifts before the third lands",
       {{0, Type::down, 1}, {50, Type::down, 2}, {100, Type::up, 1}, {150, Type::down, 3}, {300, Type::up, 2},
        {320, Type::up, 3}}, three},
      {"one finger", {{0, Type::down, 1}, {100, Type::up, 1}}, std::nullopt},
      {"a join after 600 ms", {{0, Type::down, 1}, {600, Type::down, 2}, {650, Type::up, 1}, {660, Type::up, 2}},
       std::nullopt},
      {"held for 800 ms", {{0, Type::down, 1}, {50, Type::down, 2}, {790, Type::up, 1}, {800, Type::up, 2}},
       std::nullopt},
      {"moved 18 px", {{0, Type::down, 1}, {50, Type::down, 2}, {100, Type::move, 2, 18}, {200, Type::up, 1},
                       {210, Type::up, 2, 18}}, two},
      {"moved 18.5 px", {{0, Type::down, 1}, {50, Type::down, 2}, {100, Type::move, 2, 18.5}, {200, Type::up, 1},
                         {210, Type::up, 2}}, std::nullopt},
      {"four fingers", {{0, Type::down, 1}, {10, Type::down, 2}, {20, Type::down, 3}, {25, Type::up, 1},
                        {30, Type::down, 4}, {200, Type::up, 2}, {210, Type::up, 3}, {220, Type::up, 4}}, std::nullopt},
      {"a stylus 1.0 s before", {{0, Type::down, 9, 0, Kind::stylus}, {100, Type::up, 9, 0, Kind::stylus},
                                 {1000, Type::down, 1}, {1050, Type::down, 2}, {1200, Type::up, 1}, {1210, Type::up, 2}},
       std::nullopt},
      {"a stylus 1.3 s before", {{0, Type::down, 9, 0, Kind::stylus}, {100, Type::up, 9, 0, Kind::stylus},
                                 {1300, Type::down, 1}, {1350, Type::down, 2}, {1500, Type::up, 1}, {1510, Type::up, 2}},
       two},
      {"a large contact", {{0, Type::down, 1, 0, Kind::touch, 0.4}, {50, Type::down, 2}, {200, Type::up, 1},
                           {210, Type::up, 2}}, std::nullopt},
      {"a radius of 45", {{0, Type::down, 1, 0, Kind::touch, 0.2, 45}, {50, Type::down, 2}, {200, Type::up, 1},
                          {210, Type::up, 2}}, std::nullopt},
      {"no size and a radius of 32", {{0, Type::down, 1, 0, Kind::touch, 0, 32}, {50, Type::down, 2},
                                      {200, Type::up, 1}, {210, Type::up, 2}}, std::nullopt},
      {"a contact growing from 0.02 to 0.08",
       {{0, Type::down, 1, 0, Kind::touch, 0.02}, {50, Type::down, 2}, {100, Type::move, 1, 0, Kind::touch, 0.08},
        {200, Type::up, 1, 0, Kind::touch, 0.08}, {210, Type::up, 2}}, std::nullopt},
      {"a contact growing from 0.10 to 0.20",
       {{0, Type::down, 1, 0, Kind::touch, 0.10}, {50, Type::down, 2}, {100, Type::move, 1, 0, Kind::touch, 0.20},
        {200, Type::up, 1, 0, Kind::touch, 0.20}, {210, Type::up, 2}}, two},
      {"a cancelled last finger", {{0, Type::down, 1}, {50, Type::down, 2}, {200, Type::up, 1},
                                   {210, Type::cancel, 2, 40}}, two},
  };
  // Contact growth is not judged by the difference alone: 0.02 to 0.08 adds 0.06 and fails, while
  // 0.10 to 0.20 adds more and passes, being a doubling and not a fourfold growth. The cancel at
  // 40 px still completes the tap, so its position is not held against the 18 px limit.
  for (const Case& c : cases) EXPECT_EQ(play(c.steps), c.expected) << c.name;
}

TEST(ShortcutTapRecognizer, TouchesAreKeptFromTheToolsWhileAnUnfailedAttemptHasTwoFingers) {
  // The clock stays at 0, so time can neither fail the attempt nor end it, and only the finger
  // count and the movement decide.
  qint64 now = 0;
  ShortcutTapRecognizer recognizer([&now] { return now; });
  tk::PointerEventData finger;
  finger.kind = Kind::touch;
  finger.pointer = 1;
  recognizer.handlePointerDown(finger);
  EXPECT_FALSE(recognizer.shouldSuppressToolEvents()) << "one finger draws";
  finger.pointer = 2;
  recognizer.handlePointerDown(finger);
  EXPECT_TRUE(recognizer.shouldSuppressToolEvents());
  finger.pointer = 3;
  recognizer.handlePointerDown(finger);
  // The third finger landed at 0, so this is a move of 30 px. All three fingers are still down,
  // which shows that the failure alone ends the suppression.
  finger.position = {30, 0};
  recognizer.handlePointerMove(finger);
  EXPECT_FALSE(recognizer.shouldSuppressToolEvents()) << "a failed attempt gives the touches back";
  EXPECT_EQ(recognizer.failureReason(), std::optional<QString>("指针 3 移动距离 30.0 超过阈值 18.0"));
}

}  // namespace
