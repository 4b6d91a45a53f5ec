#include "models/shortcut_binding.h"
#include "models/shortcut_trigger.h"

#include "utils/format_error.h"

#include <gtest/gtest.h>

namespace {

// The message of the FormatError that reading raises, or the signature of
// the trigger read.
QString readTrigger(const char* json) {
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
  EXPECT_EQ(map.dump(),
            R"({"id":"b1","trigger":{"keyId":122,"modifiers":1,"stylusButton":null,)"
            R"("applePencilDoubleTap":false,"tapCount":"single"},"action":"documentZoomOut"})");
  EXPECT_EQ(ShortcutBinding::fromJson(map), binding);
  for (const char* invalid : {R"({"id":"","trigger":{}})", R"({"id":3,"trigger":{}})", R"({"id":"a"})"}) {
    EXPECT_THROW(ShortcutBinding::fromJson(tk::Json::parse(invalid)), FormatError) << invalid;
  }
}

}  // namespace
