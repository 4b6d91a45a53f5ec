/*
 * Checks that pen button events become shortcut triggers once per press, and that the recording
 * log keeps a bounded list of readable lines. Both tests feed hand-made events in a fixed order,
 * since each expectation depends on the buttons or lines left by the events before it.
 */
#include "services/shortcuts/shortcut_recording_diagnostics.h"
#include "services/shortcuts/stylus_button_tracker.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using Type = tk::PointerEventData::Type;
using Kind = tk::PointerEventData::DeviceKind;

tk::PointerEventData pointer(Type type, int buttons, Kind kind = Kind::stylus, qint64 device = 1) {
  tk::PointerEventData event;
  event.type = type;
  event.buttons = buttons;
  event.kind = kind;
  event.device = device;
  return event;
}

QStringList signaturesOf(const QList<ShortcutTrigger>& triggers) {
  QStringList all;
  for (const ShortcutTrigger& trigger : triggers) all << trigger.signature();
  return all;
}

TEST(StylusButtonTracker, AHeldButtonTriggersOnceUntilItIsReleasedOrCancelled) {
  StylusButtonTracker tracker;
  EXPECT_EQ(signaturesOf(tracker.handle(pointer(Type::hover, 2))), QStringList{"pen:2:single"});
  // Mask 3 is 2 | 1: bit 2 is already held and the added bit 1 yields no trigger of its own.
  for (const Type type : {Type::hover, Type::down, Type::move, Type::move}) {
    EXPECT_TRUE(tracker.handle(pointer(type, 3)).isEmpty()) << "still held";
  }
  // Of 2 | 4, bit 2 is still held, so just bit 4 is new.
  EXPECT_EQ(signaturesOf(tracker.handle(pointer(Type::move, 2 | 4))), QStringList{"pen:4:single"});
  EXPECT_EQ(signaturesOf(tracker.handle(pointer(Type::hover, 2 | 4, Kind::stylus, 2))),
            (QStringList{"pen:2:single", "pen:4:single"}))
      << "each device has its own buttons";
  // The cancel still carries both bits, yet it forgets them as held, so the next move with 2
  // triggers again.
  EXPECT_TRUE(tracker.handle(pointer(Type::cancel, 2 | 4)).isEmpty());
  EXPECT_EQ(signaturesOf(tracker.handle(pointer(Type::move, 2))), QStringList{"pen:2:single"}) << "re-armed";
  EXPECT_TRUE(tracker.handle(pointer(Type::down, 2, Kind::mouse, 3)).isEmpty()) << "mice have no barrel buttons";
}

TEST(ShortcutRecordingDiagnostics, KeepsTheNewest100LinesAndSkipsRepeatedUnacceptedPointers) {
  ShortcutRecordingDiagnostics diagnostics;
  tk::KeyEventData key;
  key.logicalKey = 97;
  diagnostics.recordKey(key, true);
  EXPECT_TRUE(diagnostics.lines.value().isEmpty()) << "nothing before the start";
  tk::test::run(diagnostics.startAsync());
  EXPECT_EQ(diagnostics.lines.value(), QStringList{"开始录入诊断：请按下要录入的按键"});
  diagnostics.recordKey(key, false);
  EXPECT_EQ(diagnostics.lines.value().last(), "key KeyDownEvent logical=97 physical=0 accepted=false");
  diagnostics.recordPointer(pointer(Type::hover, 0), false);
  // Differs from the hover in type alone, which does not make it a new line.
  diagnostics.recordPointer(pointer(Type::move, 0), false);
  EXPECT_EQ(diagnostics.lines.value().size(), 3) << "the same buttons and kind again";
  diagnostics.recordPointer(pointer(Type::move, 0), true);
  EXPECT_EQ(diagnostics.lines.value().last(), "pointer PointerMoveEvent kind=stylus buttons=0 device=1 accepted=true");
  // Four lines plus 101 make 105, so the five oldest drop out, the first of this loop included.
  for (int n = 0; n < 101; ++n) diagnostics.recordKey(key, true);
  EXPECT_EQ(diagnostics.lines.value().size(), 100);
  EXPECT_EQ(diagnostics.lines.value().first(), "key KeyDownEvent logical=97 physical=0 accepted=true");
  tk::test::run(diagnostics.disposeAsync());
  diagnostics.recordKey(key, true);
  EXPECT_TRUE(diagnostics.lines.value().isEmpty());
}

}  // namespace
