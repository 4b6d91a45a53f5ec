/*
 * Checks the card canvas tool settings: writing defaults on first start, reading a stored document
 * key by key with fallbacks, and merging saves. The helper stores a document, builds a new state
 * and loads it, so each case starts from known text. Two kinds of trouble are told apart: some bad
 * values are replaced one at a time, while others make the whole load fall back to defaults.
 */
#include "controllers/card_canvas_tool_state.h"

#include "support/captured_log.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using tk::test::run;

class CardCanvasToolStateTest : public ::testing::Test {
 protected:
  // An empty document writes no row, which leaves a first start when nothing was stored before.
  std::shared_ptr<CardCanvasToolState> loaded(const QString& document) {
    if (!document.isEmpty())
      run(ModuleSettingRepos().saveByModuleNameAsync(
          ModuleSetting("x", CardCanvasToolState::settingsModuleName, document)));
    auto state = std::make_shared<CardCanvasToolState>();
    run(state->loadSettingsAsync());
    return state;
  }
  std::optional<QString> stored() {
    const auto row = run(ModuleSettingRepos().getByModuleNameAsync(CardCanvasToolState::settingsModuleName));
    // No row and a row with text are kept apart, so a test that reads the result without a check
    // needs the load to have written one.
    if (!row) return std::nullopt;
    return row->settingsData;
  }

  tk::test::TemporaryDataDirectory dataDir;
};

TEST_F(CardCanvasToolStateTest, FirstStartWritesTheDefaultsInTheirKeyOrder) {
  const auto state = loaded({});
  EXPECT_EQ(state->currentTool.value(), InfiniteCanvasToolType::pen);
  EXPECT_EQ(state->markerSetting.opacity.value(), 127);
  EXPECT_EQ(state->penSetting.penPressureFactor.value(), 0.55);
  const tk::Json document = tk::json::parse(*stored());
  std::vector<std::string> keys;
  for (const auto& [key, value] : document.items()) keys.push_back(key);
  // The keys are compared as a sequence, so a changed writing order fails just as a missing key
  // does.
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "unitVersion", "currentTool", "currentDrawTool",
                                            "autoSwitchToEraser", "penSetting", "ballPointPenSetting", "markerSetting",
                                            "eraserSetting", "lassoSetting", "tapeSetting", "laserSetting"}));
  EXPECT_EQ(document.at("version"), 1);
  EXPECT_EQ(document.at("unitVersion"), 1);
}

// Each stored document, and what one setting reads back as.
TEST_F(CardCanvasToolStateTest, KeysAreReadOneByOneWithTheirFallbacks) {
  struct Case {
    const char* document;
    std::function<void(CardCanvasToolState&)> check;
  };
  // The documents carry the current unitVersion, so none is rewritten as an older one. A missing
  // tool reads as empty, but the unknown index 12 reads as pen.
  const std::vector<Case> cases = {
      {R"({"unitVersion":1})", [](auto& s) { EXPECT_EQ(s.currentTool.value(), std::nullopt) << "absent tool: empty"; }},
      {R"({"unitVersion":1,"currentTool":12})",
       [](auto& s) { EXPECT_EQ(s.currentTool.value(), InfiniteCanvasToolType::pen); }},
      {R"({"unitVersion":1,"currentTool":"lasso","currentDrawTool":7})",
       [](auto& s) {
         // Tools are stored as numbers, so the text "lasso" is not understood and gives pen, while
         // the number 7 in the next case gives lasso. As a draw tool, 7 is unknown and also gives
         // pen.
         EXPECT_EQ(s.currentTool.value(), InfiniteCanvasToolType::pen);
         EXPECT_EQ(s.currentDrawTool.value(), DrawToolType::pen);
       }},
      {R"({"unitVersion":1,"currentTool":7})",
       [](auto& s) { EXPECT_EQ(s.currentTool.value(), InfiniteCanvasToolType::lasso); }},
      {R"({"unitVersion":1,"tapeSetting":{"styleCategory":0,"tapeStyle":1}})",
       [](auto& s) { EXPECT_EQ(s.tape.currentTapeStyle.value(), ETextureStyle::solid); }},
      {R"({"unitVersion":1,"tapeSetting":{"patternStyle":3}})",
       [](auto& s) { EXPECT_EQ(s.tape.currentPatternStyle.value(), ETextureStyle::type1); }},
      {R"({"unitVersion":1,"eraserSetting":{"pressureEraserSensitivity":33.6,"eraserRadius":0.2}})",
       [](auto& s) {
         // A fractional sensitivity is rounded, 33.6 to 34. The radius is held between 1 and 20,
         // so 0.2 is raised here and 25 is lowered in the next case.
         EXPECT_EQ(s.eraserSetting.pressureEraserSensitivity.value(), 34);
         EXPECT_EQ(s.eraserSetting.eraserRadius.value(), 1.0);
       }},
      {R"({"unitVersion":1,"eraserSetting":{"eraserRadius":25}})",
       [](auto& s) { EXPECT_EQ(s.eraserSetting.eraserRadius.value(), 20.0); }},
      {R"({"unitVersion":1,"laserSetting":{"strokeWidth":20}})",
       [](auto& s) { EXPECT_EQ(s.laserStrokeWidth.value(), 15); }},
      {R"({"unitVersion":1,"penSetting":{"color":4278190080}})",
       [](auto& s) { EXPECT_EQ(s.penSetting.strokeWidth.value(), 2.0) << "the reader's 5 quantised"; }},
      {R"({"unitVersion":1,"penSetting":"pen","markerSetting":{"strokeWidth":0.1}})",
       [](auto& s) {
         // The fallback depends on what is missing. A pen object without a width reads as 2.0, but
         // a pen entry that is no object at all takes the default 0.5. The marker's 0.1 is raised
         // to the lower limit of 0.5.
         EXPECT_EQ(s.penSetting.strokeWidth.value(), 0.5) << "not an object: the defaults";
         EXPECT_EQ(s.markerSetting.strokeWidth.value(), 0.5);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    c.check(*loaded(c.document));
  }
}

TEST_F(CardCanvasToolStateTest, TapePaletteTakesNumericEntriesAndKeepsTheTapeColourSelected) {
  const auto state =
      loaded(R"({"unitVersion":1,"tapeSetting":{"paletteColors":["x",4294967295,1.5],"selectedPaletteIndex":9}})");
  const PaletteColors& palette = state->tape.paletteColors.value();
  const PaletteColors& defaults = TapeSettings::defaultPaletteColors;
  // The text entry is dropped and the numbers move up: 4294967295 is 0xFFFFFFFF in the first slot,
  // and 1.5 is cut to 1 in the second. Slots 2 to 4 keep their defaults.
  EXPECT_EQ(palette, (PaletteColors{0xFFFFFFFF, 0x00000001, defaults[2], defaults[3], defaults[4], 0xFFE5C9F5}));
  // Index 9 lies beyond the six slots, so the selection goes to slot 5, whose colour is the
  // current tape colour.
  EXPECT_EQ(state->tape.selectedPaletteIndex.value(), 5);
  EXPECT_EQ(state->tape.currentTapeColor.value(), 0xFFE5C9F5u);
}

TEST_F(CardCanvasToolStateTest, OlderUnitIsRewrittenAndBadTypesFallBackWithoutRewriting) {
  // A document without a unitVersion counts as older: its values are kept and the row is written
  // again with version 1.
  auto state = loaded(R"({"lassoSetting":{"selectTape":false}})");
  EXPECT_FALSE(state->lassoSelectTape.value()) << "values are applied unchanged";
  EXPECT_EQ(tk::json::parse(*stored()).at("unitVersion"), 1);

  // The flag holds text, which fails the whole load. Index 7 alone would have given lasso, so pen
  // shows that the good key was given up too. The stored text must stay as it was, with one
  // warning logged.
  const QString unreadable = R"({"unitVersion":1,"autoSwitchToEraser":"yes","currentTool":7})";
  tk::test::CapturedLog log;
  state = loaded(unreadable);
  EXPECT_EQ(state->currentTool.value(), InfiniteCanvasToolType::pen) << "the whole load falls back";
  EXPECT_EQ(*stored(), unreadable);
  EXPECT_EQ(log.warnings.filter("加载卡片画布工具设置失败").size(), 1);
}

TEST_F(CardCanvasToolStateTest, ToolSettersAndTapeOperations) {
  CardCanvasToolState state;
  state.setCanvasTool(InfiniteCanvasToolType::lasso);
  EXPECT_EQ(state.currentDrawTool.value(), DrawToolType::pen) << "a tool without a draw tool leaves it";
  // Choosing a draw tool also moves the canvas tool. Pencil has no canvas tool of its own here and
  // goes under pen, while marker below sets both.
  state.setDrawTool(DrawToolType::pencil);
  EXPECT_EQ(state.currentTool.value(), InfiniteCanvasToolType::pen);
  state.setCanvasTool(InfiniteCanvasToolType::marker);
  EXPECT_EQ(state.currentDrawTool.value(), DrawToolType::marker);
  // The exception is caught by hand because its message is checked too. ADD_FAILURE is reached
  // only if nothing was thrown.
  try {
    state.getPathSettingByTool(DrawToolType::pencil);
    ADD_FAILURE();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "工具 DrawToolType.pencil 没有 PathSetting");
  }

  const QRgb c = 0xFF123456;
  // Slot 3 is not the selected one, so its new colour must not change the selection or the tape's
  // current colour.
  state.replaceTapePaletteSlotColor(3, c);
  EXPECT_EQ(state.tape.paletteColors.value()[3], c);
  EXPECT_EQ(state.tape.selectedPaletteIndex.value(), 0);
  EXPECT_EQ(state.tape.currentTapeColor.value(), TapeSettings::defaultColor);
  // Striped is a style category and not a pattern look, so the pattern setter leaves the category
  // alone. It becomes the current style only when chosen as a category.
  state.setTapePatternStyle(ETextureStyle::striped);
  EXPECT_EQ(state.tape.currentStyleCategory.value(), TapeStyleCategory::pattern) << "only pattern looks";
  state.setTapeStyleCategory(TapeStyleCategory::striped);
  EXPECT_EQ(state.tape.currentTapeStyle.value(), ETextureStyle::striped);
  state.setTapePatternStyle(ETextureStyle::type2);
  EXPECT_EQ(state.tape.currentTapeStyle.value(), ETextureStyle::type2);
  // Widths are limited, so 40 is stored as 12.
  state.setTapeWidth(40);
  EXPECT_EQ(state.tape.currentTapeWidth.value(), 12);
}

TEST_F(CardCanvasToolStateTest, SavesAskedForWhileOneWaitsAreMergedAndTheLastStateIsStored) {
  const auto state = loaded({});
  // The count is taken after loading because the first start writes the defaults itself.
  const qint64 before = state->writesStarted();
  std::vector<tk::SharedTask<void>> saves;
  for (int width = 1; width <= 40; ++width) {
    // The widths run from 0.05 to 2.0 (40 / 20), so only a write of the very last state can store
    // 2.0.
    state->penSetting.strokeWidth.set(width / 20.0);
    saves.push_back(state->saveSettingsAsync());
  }
  // Every save is awaited before the count is read. The lambda object lives until run returns, so
  // the captured task stays valid while the coroutine waits.
  for (const auto& save : saves) run([save]() -> QCoro::Task<void> { co_await save; }());
  // Forty requests may start at most two writes, since requests made while one is waiting share
  // the same later write.
  EXPECT_LE(state->writesStarted() - before, 2);
  EXPECT_EQ(tk::json::parse(*stored()).at("penSetting").at("strokeWidth"), 2.0);
}

}  // namespace
