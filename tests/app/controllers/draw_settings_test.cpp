/*
 * Starts a DrawController on a temporary database and compares its reactive settings with the JSON
 * row stored under "drawSettings". A test either begins with no row or plants a document first,
 * then starts a store, which loads the row and writes defaults or migrated values back where
 * needed. Later changes go through the store, and the row is read again to see what was really
 * persisted. The store under test and the fixture's own repository share the database, so the
 * fixture can also change the row behind the store's back.
 */
#include "controllers/draw_controller.h"

#include "app/database/test_database.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

class DrawSettingsTest : public ::testing::Test {
 protected:
  // Waiting for the load to finish matters: onInit alone does not promise that the values are in
  // place, and the tests read them straight after this returns.
  std::shared_ptr<DrawController> startStore() {
    auto store = std::make_shared<DrawController>();
    store->onInit();
    run(store->settingsLoadedAsync());
    return store;
  }

  void storeDocument(const tk::Json& document) {
    // A failed assertion here leaves only this helper, not the calling test, which would then go
    // on with whatever row was there before.
    ASSERT_TRUE(run(repos.saveByModuleNameAsync(ModuleSetting("row", "drawSettings", tk::json::dump(document)))));
  }

  tk::Json storedDocument() {
    // A missing row comes back as a null Json, so it can be told apart from a stored empty object.
    const auto row = run(repos.getByModuleNameAsync("drawSettings"));
    return row ? tk::json::parse(row->settingsData) : tk::Json();
  }

  tk::test::TemporaryDataDirectory dataDir;
  ModuleSettingRepos repos;
};

TEST_F(DrawSettingsTest, AFirstStartWritesTheDefaults) {
  const auto store = startStore();
  const tk::Json saved = storedDocument();
  ASSERT_TRUE(saved.is_object());
  std::vector<std::string> keys;
  for (const auto& item : saved.items()) keys.push_back(item.key());
  // The comparison covers the order of the keys as well as their names, so moving a key in the
  // written document fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"unitVersion", "currentTool", "drawMode", "autoSwitchToEraser", "penSetting",
                                            "ballPointPenSetting", "markerSetting", "eraserSetting", "penBoxPens",
                                            "selectedPenBoxId"}));
  // Comparing the dumped text pins the number format too: a whole width must be stored as 5.0, not
  // 5, which a numeric comparison would let through.
  EXPECT_EQ(saved["penSetting"]["strokeWidth"].dump(), "0.5");
  EXPECT_EQ(saved["markerSetting"]["strokeWidth"].dump(), "5.0");
  EXPECT_EQ(saved["markerSetting"]["opacity"], 127);
  EXPECT_EQ(saved["eraserSetting"]["eraserRadius"].dump(), "5.0");
  EXPECT_EQ(saved["penBoxPens"].size(), 4u);
  EXPECT_EQ(saved["penBoxPens"][0]["id"], "factory_pen_red_5");
  EXPECT_TRUE(saved["selectedPenBoxId"].is_null());
  EXPECT_EQ(store->currentTool.value(), DrawToolType::pen);
  EXPECT_EQ(store->drawMode.value(), DrawMode::stylus);
}

TEST_F(DrawSettingsTest, WidthsInPointsAreMigratedAndSavedBack) {
  // The document carries no unitVersion, which marks its widths as points. At 72 points to 25.4
  // mm, 1.41732 becomes about 0.5 and 14.17 about 4.9989, yet exactly 5 is expected, so the
  // conversion has to round as well.
  storeDocument({{"penSetting", {{"strokeWidth", 1.41732}}}, {"eraserSetting", {{"eraserRadius", 14.17}}}});
  const auto store = startStore();
  EXPECT_DOUBLE_EQ(store->penSetting.strokeWidth.value(), 0.5);
  EXPECT_DOUBLE_EQ(store->eraserSetting.eraserRadius.value(), 5);
  const tk::Json saved = storedDocument();
  // The version is saved together with the converted widths. Without it the stored 0.5 would look
  // like a width still in points.
  EXPECT_EQ(saved["unitVersion"], 1);
  EXPECT_DOUBLE_EQ(saved["penSetting"]["strokeWidth"].get<double>(), 0.5);
}

TEST_F(DrawSettingsTest, MissingAndStrayValuesFallBack) {
  // One stray value must not spoil the others. Tool 9 falls back to the pen, the speed factor 0.9
  // to 0, and the pen box width 30 is cut to 10. The entry 5 in the pen box is not an object and
  // is dropped, while the three palette colours are kept and filled up to six.
  storeDocument({{"unitVersion", 1},
                 {"currentTool", 9},
                 {"penSetting", tk::Json::object()},
                 {"ballPointPenSetting", {{"penSpeedFactor", 0.9}}},
                 {"markerSetting", {{"paletteColors", {0xFF111111, 0xFF222222, 0xFF333333}}}},
                 {"penBoxPens", {{{"id", "m"}, {"toolType", 3}, {"strokeWidth", 30}}, 5}},
                 {"selectedPenBoxId", "m"}});
  const auto store = startStore();
  EXPECT_EQ(store->currentTool.value(), DrawToolType::pen);
  // An empty pen object reads as width 2, not as the 0.5 that a first start writes, so the
  // fallback for a missing key differs from the factory setting.
  EXPECT_DOUBLE_EQ(store->penSetting.strokeWidth.value(), 2);
  EXPECT_DOUBLE_EQ(store->ballPointPenSetting.strokeWidth.value(), 2);
  EXPECT_DOUBLE_EQ(store->ballPointPenSetting.penSpeedFactor.value(), 0);
  EXPECT_DOUBLE_EQ(store->markerSetting.strokeWidth.value(), 5);
  // black is not in the palette, so it takes the selected slot
  EXPECT_EQ(store->markerSetting.paletteColors.value(),
            (PaletteColors{0xFF000000, 0xFF222222, 0xFF333333, 0xFF2196F3, 0xFF4CAF50, 0xFFFF9800}));
  ASSERT_EQ(store->penBoxPens.value().size(), 1u);
  EXPECT_EQ(store->penBoxPens.value()[0].brushType, EBrushType::marker);
  EXPECT_DOUBLE_EQ(store->penBoxPens.value()[0].strokeWidth, 10);
  EXPECT_EQ(store->selectedPenBoxId.value(), QString("m"));
}

TEST_F(DrawSettingsTest, AnUnreadableDocumentLoadsDefaultsAndStaysStored) {
  // A colour given as text makes the load fall back to defaults, in contrast to the stray values
  // above, which are replaced one by one.
  storeDocument({{"unitVersion", 1}, {"penSetting", {{"color", "red"}}}});
  const tk::Json before = storedDocument();
  const auto store = startStore();
  EXPECT_EQ(store->penSetting.color.value(), 0xFF000000u);
  EXPECT_EQ(store->penBoxPens.value().size(), 4u);
  // The defaults live in memory only. Writing them back would destroy a document that could not be
  // read.
  EXPECT_EQ(storedDocument(), before);
}

// The next workspace starts a store of its own on the document the last one
// saved: every switch comes back as it was left, on or off.
TEST_F(DrawSettingsTest, TheNextStoreStartsWithTheSwitchesTheLastOneSaved) {
  // Both values are tried because a switch that ignored the stored document would still pass for
  // the one that equals its default.
  for (const bool on : {true, false}) {
    {
      // The inner scope lets go of this store before the next one starts, so the values can travel
      // only through the row.
      const auto last = startStore();
      last->autoSwitchToEraser.set(on);
      for (tk::Rx<bool>* flag : {&last->eraserSetting.eraseHandwriting, &last->eraserSetting.eraseBeautifiedGlyph,
                                 &last->eraserSetting.eraseTape})
        flag->set(on);
      run(last->saveSettingsAsync());
    }
    const auto next = startStore();
    EXPECT_EQ(next->autoSwitchToEraser.value(), on);
    EXPECT_EQ(next->eraserSetting.eraseHandwriting.value(), on);
    EXPECT_EQ(next->eraserSetting.eraseBeautifiedGlyph.value(), on);
    EXPECT_EQ(next->eraserSetting.eraseTape.value(), on);
  }
}

TEST_F(DrawSettingsTest, ABurstOfSavesWritesTheLatestValuesInAFewRows) {
  // The store starts before the trigger exists, which keeps the first write of the defaults out of
  // the count.
  const auto store = startStore();
  run(tk::test::database()->execute("CREATE TABLE writes (n INTEGER)"));
  // Only inserts are counted, so the lower bound of one write below also relies on a save
  // inserting its row rather than updating it in place.
  run(tk::test::database()->execute(
      "CREATE TRIGGER count_writes AFTER INSERT ON ModuleSettings BEGIN INSERT INTO writes VALUES (1); END"));
  // A slider drag: a change and a save per movement, none awaited.
  std::vector<QCoro::Task<void>> saves;
  for (int step = 1; step <= 30; ++step) {
    store->penSetting.strokeWidth.set(step / 10.0);
    saves.push_back(store->saveSettingsAsync());
  }
  // The tasks are awaited only after all thirty changes are made. The first save may already have
  // taken an early width, and one more write then carries the last, 30 / 10 = 3.0.
  for (auto& save : saves) run(std::move(save));
  EXPECT_DOUBLE_EQ(storedDocument()["penSetting"]["strokeWidth"].get<double>(), 3.0);
  const auto writes = run(tk::test::database()->query("SELECT COUNT(*) AS n FROM writes"))[0]["n"].get<qint64>();
  EXPECT_GE(writes, 1);
  EXPECT_LE(writes, 2) << "the saves waiting behind a write are carried by the next one";
  store->penSetting.strokeWidth.set(0.5);
  run(store->saveSettingsAsync());
  EXPECT_DOUBLE_EQ(storedDocument()["penSetting"]["strokeWidth"].get<double>(), 0.5) << "a later change still saves";
}

TEST_F(DrawSettingsTest, ASwitchThatIsNotABooleanLoadsTheDefaults) {
  // Read as a truth value, the 0 would switch eraseTape off. The expected true shows that numbers
  // are not converted and the default is used.
  storeDocument({{"unitVersion", 1}, {"drawMode", 1}, {"eraserSetting", {{"eraseTape", 0}}}});
  const auto store = startStore();
  EXPECT_EQ(store->drawMode.value(), DrawMode::stylus);
  EXPECT_TRUE(store->eraserSetting.eraseTape.value());
}

TEST_F(DrawSettingsTest, PenBoxOperationsSave) {
  const auto store = startStore();
  // The target index counts positions before the pen is taken out: moving index 0 to 2 places it
  // in front of the pen that was at 2, so it ends at index 1.
  run(store->reorderPenBoxPensAsync(0, 2));
  EXPECT_EQ(store->penBoxPens.value()[1].id, "factory_pen_red_5");
  EXPECT_EQ(storedDocument()["penBoxPens"][1]["id"], "factory_pen_red_5");

  store->markerSetting.strokeWidth.set(7);
  // Adding a pen also makes its tool current and selects the new entry, and both are saved by the
  // same call.
  const PenBoxPen added = run(store->addCurrentToolToPenBoxAsync(DrawToolType::marker));
  EXPECT_EQ(store->currentTool.value(), DrawToolType::marker);
  EXPECT_EQ(storedDocument()["selectedPenBoxId"], added.id.toStdString());

  // Selecting goes the other way: the entry's tool, width and colour are copied into the live
  // settings, here width 0.4 and the blue.
  run(store->selectPenBoxPenAsync("factory_pen_blue_2"));
  EXPECT_EQ(store->currentTool.value(), DrawToolType::pen);
  EXPECT_DOUBLE_EQ(store->penSetting.strokeWidth.value(), 0.4);
  EXPECT_EQ(store->penSetting.color.value(), 0xFF2196F3u);
  EXPECT_THROW(run(store->selectPenBoxPenAsync("missing")), std::invalid_argument);

  // Passing the pen's id recolours that pen box entry along with the palette slot. Index 3 is
  // where the entry stands after the reorder and the addition above.
  run(store->replacePaletteSlotColorAsync(store->penSetting, store->penSetting.selectedPaletteIndex.value(), 0xFF123456,
                                          QString("factory_pen_blue_2")));
  EXPECT_EQ(storedDocument()["penBoxPens"][3]["color"], 0xFF123456u);

  run(store->removePenBoxPenAsync("factory_pen_blue_2"));
  // Removing the selected pen clears the selection, so no id is left pointing at a missing entry.
  EXPECT_FALSE(store->selectedPenBoxId.value());
  EXPECT_THROW(store->getPathSettingByTool(DrawToolType::pencil), std::invalid_argument);
}

TEST_F(DrawSettingsTest, AStoredPenOfAToolWithoutPenSettingsSelectsItsTool) {
  storeDocument({{"penBoxPens",
                  {{{"id", "e"}, {"toolType", int(DrawToolType::eraser)}, {"strokeWidth", 3}},
                   {{"id", "c"}, {"toolType", int(DrawToolType::pencil)}, {"strokeWidth", 0.5}}}}});
  const auto store = startStore();
  // Kept to show that selecting these entries leaves the pen's own settings alone. A pencil has no
  // path setting to copy into, as getPathSettingByTool throws for it.
  const QRgb penColor = store->penSetting.color.value();
  for (const auto& [id, tool] : {std::pair{"e", DrawToolType::eraser}, std::pair{"c", DrawToolType::pencil}}) {
    run(store->selectPenBoxPenAsync(id));
    EXPECT_EQ(store->currentTool.value(), tool) << id;
    EXPECT_EQ(store->selectedPenBoxId.value(), QString(id));
    EXPECT_EQ(storedDocument()["selectedPenBoxId"], id);
  }
  EXPECT_EQ(store->penSetting.color.value(), penColor);
}

TEST_F(DrawSettingsTest, SensitivityIsWholeAndTheSameToolDoesNotSave) {
  const auto store = startStore();
  // 63.6 is rounded to 64 and stored as 64.0. The threshold falls as the sensitivity rises: 1 - 64
  // / 100 = 0.36.
  run(store->setPressureEraserSensitivityAsync(63.6));
  EXPECT_EQ(storedDocument()["eraserSetting"]["pressureEraserSensitivity"].dump(), "64.0");
  EXPECT_DOUBLE_EQ(store->eraserSetting.pressureEraserThreshold(), 1 - 0.64);
  // The row is replaced by a document that the store would never write. Any save would wipe the
  // marker, so its survival proves that choosing the current tool again writes nothing.
  storeDocument({{"marker", "untouched"}});
  run(store->setCurrentToolAsync(DrawToolType::pen));
  EXPECT_EQ(storedDocument()["marker"], "untouched");
}

}  // namespace
