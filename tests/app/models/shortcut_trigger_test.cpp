/*
 * Checks that shortcut triggers and bindings are read strictly, in contrast to settings that fall
 * back to defaults: a malformed trigger raises a FormatError whose message names the broken rule.
 * A trigger is one of three kinds, a key with modifiers, a stylus button or a pencil double tap,
 * and its signature serves here as a compact text for comparing results. Further cases cover the
 * stored form, the labels shown to users and the making of a trigger from live key events.
 */
#include "models/shortcut_binding.h"
#include "models/shortcut_trigger.h"

#include "toolkit/ui/logical_keyboard_key.h"
#include "base/format_error.h"

#include <gtest/gtest.h>

namespace {

// The message of the FormatError that reading raises, or the signature of
// the trigger read.
QString readTrigger(const char* json) {
  // Both outcomes come back as text so that one table can hold successes and failures. Any other
  // exception type escapes and fails the test.
  try {
    return ShortcutTrigger::fromJson(tk::Json::parse(json)).signature();
  } catch (const FormatError& error) {
    return error.message();
  }
}

TEST(ShortcutTrigger, StoredTriggersReadAsTheirKindOrFailWithTheFirstBrokenRule) {
  struct Case {
    const char* json;
    const char* expected;
  };
  // Absent tapCount, stylusButton and applePencilDoubleTap read as single, null and false, but
  // modifiers must be present. A pencil trigger without a tapCount is double. When several rules
  // are broken the first one checked gives the message: the pencil case with tapCount single and
  // keyId "x" reports the tap count, not the key. Numbers must be integers, so 122.0 fails
  // although it equals 122, and a modifiers value of 16 is out of range.
  const Case cases[] = {
      {R"({"keyId":122,"modifiers":1,"stylusButton":null,"applePencilDoubleTap":false,"tapCount":"single"})",
       "key:122:1:single"},
      {R"({"keyId":122,"modifiers":1})", "key:122:1:single"},
      {R"({"keyId":97,"modifiers":4,"tapCount":"double"})", "key:97:4:double"},
      {R"({"stylusButton":4,"modifiers":0,"tapCount":"double"})", "pen:4:double"},
      {R"({"applePencilDoubleTap":true,"modifiers":0})", "apple_pencil:double_tap:double"},
      {R"({"applePencilDoubleTap":true,"tapCount":"single","keyId":"x"})", "Apple Pencil 只支持系统双击"},
      {R"({"keyId":122,"modifiers":1,"tapCount":"triple"})", "快捷方式触发方式无效"},
      {R"({"keyId":122,"modifiers":1,"tapCount":2})", "快捷方式触发方式无效"},
      {R"({"applePencilDoubleTap":"yes","keyId":122,"modifiers":1})", "Apple Pencil 输入配置无效"},
      {R"({"applePencilDoubleTap":true,"keyId":122,"modifiers":0})", "Apple Pencil 输入不能同时配置键盘或侧键"},
      {R"({"applePencilDoubleTap":true})", "Apple Pencil 输入不能同时配置键盘或侧键"},
      {R"({"stylusButton":1,"modifiers":0})", "快捷方式按键配置无效"},
      {R"({"stylusButton":8,"modifiers":0})", "快捷方式按键配置无效"},
      {R"({"stylusButton":2})", "快捷方式按键配置无效"},
      {R"({"keyId":0,"modifiers":0})", "快捷方式按键配置无效"},
      {R"({"keyId":122.0,"modifiers":0})", "快捷方式按键配置无效"},
      {R"({"keyId":122,"modifiers":16})", "快捷方式按键配置无效"},
      {R"({"keyId":122})", "快捷方式按键配置无效"},
      {R"({"keyId":122,"stylusButton":2,"modifiers":0})", "快捷方式按键配置无效"},
      {R"({"keyId":8589934848,"modifiers":0})", "快捷方式按键配置无效"},
      {R"({"keyId":4294967297,"modifiers":0})", "快捷方式按键配置无效"},
      {R"({"keyId":12345678,"modifiers":0})", "快捷方式按键配置无效"},
      {R"({"keyId":4294968065,"modifiers":3})", "key:4294968065:3:single"},
  };
  for (const Case& c : cases) EXPECT_EQ(readTrigger(c.json), QString(c.expected)) << c.json;
}

TEST(ShortcutBinding, TheMapFormRoundTripsWithAllFiveTriggerKeys) {
  ShortcutBinding binding;
  binding.id = "b1";
  binding.trigger.keyId = 122;
  binding.trigger.modifiers = 1;
  binding.action = ShortcutGestureAction::documentZoomOut;
  const tk::Json map = binding.toJson();
  // Comparing the text fixes the key order too, and shows that unset trigger fields are written as
  // null or false instead of being left out.
  EXPECT_EQ(map.dump(),
            R"({"id":"b1","trigger":{"keyId":122,"modifiers":1,"stylusButton":null,)"
            R"("applePencilDoubleTap":false,"tapCount":"single"},"action":"documentZoomOut"})");
  EXPECT_EQ(ShortcutBinding::fromJson(map), binding);
  // An empty id, a numeric id and a missing trigger must each throw, so no half-filled binding
  // comes back.
  for (const char* invalid : {R"({"id":"","trigger":{}})", R"({"id":3,"trigger":{}})", R"({"id":"a"})"}) {
    EXPECT_THROW(ShortcutBinding::fromJson(tk::Json::parse(invalid)), FormatError) << invalid;
  }
}

TEST(ShortcutTrigger, LabelsNameModifiersInOrderThenTheKeyAndTheTapCount) {
  ShortcutTrigger key;
  key.keyId = tk::LogicalKeyboardKey::keyZ;
  // Modifiers are a bit mask in which 1 is Ctrl and 4 is Shift. Together they make 5, the number
  // that appears in the signature below.
  key.modifiers = 1 | 4;
  ShortcutTrigger pen;
  pen.stylusButton = 4;
  ShortcutTrigger pencil;
  pencil.applePencilDoubleTap = true;
  pencil.tapCount = ShortcutTapCount::double_;
  ShortcutTrigger unknown;
  // Reading from JSON rejects this key id, but the field can be set directly, so the label must
  // cope with it and falls back to the number.
  unknown.keyId = 12345678;
  EXPECT_EQ(key.label(), "Ctrl+Shift+Z");
  EXPECT_EQ(key.displayLabel(), "Ctrl+Shift+Z（单击）");
  EXPECT_EQ(key.withTapCount(ShortcutTapCount::double_).signature(), "key:122:5:double");
  // The label numbers the side buttons by itself: the stored value 4 is shown as button 2.
  EXPECT_EQ(pen.withTapCount(ShortcutTapCount::double_).displayLabel(), "触控笔侧键 2（双击）");
  EXPECT_EQ(pencil.withTapCount(ShortcutTapCount::single).displayLabel(), "Apple Pencil 双击");
  // A pencil trigger has no single tap, so asking for one leaves double_ in place. Its display
  // label also carries no tap count suffix.
  EXPECT_EQ(pencil.withTapCount(ShortcutTapCount::single).tapCount, ShortcutTapCount::double_);
  EXPECT_EQ(unknown.label(), "按键 12345678");
}

TEST(ShortcutTrigger, KeyDownsOfOneNonModifierKeyGiveTriggersWithTheHeldModifiers) {
  namespace K = tk::LogicalKeyboardKey;
  using Type = tk::KeyEventData::Type;
  struct Case {
    Type type;
    qint64 key;
    QSet<qint64> held;
    const char* expected;
  };
  // The held set includes the pressed key itself, as it does for a real key down. Left and right
  // variants count alike: either Control key gives 1, and all four modifier kinds together give
  // 15. A second held letter, a modifier on its own, an unidentified key, a repeat or a release
  // gives no trigger.
  const Case cases[] = {
      {Type::down, K::keyA, {K::shiftLeft, K::keyA}, "key:97:4"},
      {Type::down, K::keyZ, {K::controlRight, K::keyZ}, "key:122:1"},
      {Type::down, K::keyZ, {K::controlLeft, K::altLeft, K::shiftRight, K::metaLeft, K::keyZ}, "key:122:15"},
      {Type::down, K::keyA + 1, {K::keyA, K::keyA + 1}, ""},
      {Type::down, K::shiftLeft, {K::shiftLeft}, ""},
      {Type::down, K::unidentified, {K::unidentified}, ""},
      {Type::repeat, K::keyA, {K::keyA}, ""},
      {Type::up, K::keyA, {}, ""},
  };
  for (const Case& c : cases) {
    tk::KeyEventData event;
    event.type = c.type;
    event.logicalKey = c.key;
    const auto trigger = ShortcutTrigger::fromKey(event, c.held);
    // An absent trigger is compared as empty text. The input signature ends after the modifiers,
    // since a single key event does not settle the tap count.
    EXPECT_EQ(trigger ? trigger->inputSignature() : QString(), QString(c.expected)) << c.key;
  }
}

}  // namespace
