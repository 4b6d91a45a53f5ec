/*
 * Tests how a LassoController reads its stored flags and font, and when it writes them. Each start
 * makes a new controller on the same row, so a planted document is what it loads. The row's text
 * is then compared to tell a save from a load that left it alone.
 */
#include "controllers/lasso_controller.h"

#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

struct StoredFlags {
  bool text, picture, handwriting, tape;
  QString font;
};

class LassoControllerTest : public ::testing::Test {
 protected:
  std::shared_ptr<LassoController> start() {
    auto controller = std::make_shared<LassoController>();
    controller->onInit();
    run(controller->settingsLoadedAsync());
    return controller;
  }
  // A failed assertion leaves only this helper, and the calling test carries on.
  void store(const QString& text) { ASSERT_TRUE(run(repos.saveByModuleNameAsync(ModuleSetting("row", "lassoSettings", text)))); }
  // A missing row and an empty one both read as an empty string.
  QString storedText() {
    const auto row = run(repos.getByModuleNameAsync("lassoSettings"));
    return row ? row->settingsData : QString();
  }
  // Copies the reactive values into a plain struct, so a case can list its expected result in one
  // line.
  static StoredFlags flagsOf(const LassoController& controller) {
    return {controller.selectText.value(), controller.selectPicture.value(), controller.selectHandwriting.value(),
            controller.selectTape.value(), controller.lastBeautifyFontFamily.value()};
  }

  tk::test::TemporaryDataDirectory dataDir;
  ModuleSettingRepos repos;
};

TEST_F(LassoControllerTest, AMissingRowIsCreatedWithTheDefaultsInKeyOrder) {
  start();
  // Compared as raw text, so key order and spacing count as well as the values.
  EXPECT_EQ(storedText(), R"({"selectText":true,"selectPicture":true,"selectHandwriting":true,"selectTape":true,)"
                          R"("lastBeautifyFontFamily":"CangErShuYuanTiW03"})");
}

TEST_F(LassoControllerTest, StoredDocumentsReadWithTheirFallbacks) {
  struct Case {
    const char* document;
    StoredFlags expected;
    bool rewritten;
  };
  // A wrong font costs only the font, whether it is an unknown name or a number, and the flags
  // beside it are kept. A flag of the wrong type costs the whole document. Only the empty text is
  // replaced in the row.
  const Case cases[] = {
      {R"({"selectTape":false})", {true, true, true, false, "CangErShuYuanTiW03"}, false},
      {R"({"selectPicture":false,"lastBeautifyFontFamily":"MaShanZheng"})", {true, false, true, true, "MaShanZheng"}, false},
      {R"({"lastBeautifyFontFamily":"Comic Sans"})", {true, true, true, true, "CangErShuYuanTiW03"}, false},
      {R"({"lastBeautifyFontFamily":3})", {true, true, true, true, "CangErShuYuanTiW03"}, false},
      // A null switch is one left out.
      {R"({"selectHandwriting":null,"selectTape":false})", {true, true, true, false, "CangErShuYuanTiW03"}, false},
      // A flag of the wrong type gives every default, and the row stays.
      {R"({"selectText":1,"selectTape":false})", {true, true, true, true, "CangErShuYuanTiW03"}, false},
      {R"([true])", {true, true, true, true, "CangErShuYuanTiW03"}, false},
      {"", {true, true, true, true, "CangErShuYuanTiW03"}, true},
  };
  for (const Case& c : cases) {
    // Overwrites the row of the case before, so no case depends on what an earlier one left.
    store(c.document);
    const auto controller = start();
    const StoredFlags flags = flagsOf(*controller);
    EXPECT_EQ(flags.text, c.expected.text) << c.document;
    EXPECT_EQ(flags.picture, c.expected.picture) << c.document;
    EXPECT_EQ(flags.handwriting, c.expected.handwriting) << c.document;
    EXPECT_EQ(flags.tape, c.expected.tape) << c.document;
    EXPECT_EQ(flags.font, c.expected.font) << c.document;
    // The row differs from the planted text only if the start saved something.
    EXPECT_EQ(storedText() != c.document, c.rewritten) << c.document;
  }
}

TEST_F(LassoControllerTest, ASetterSavesOnlyAChange) {
  const auto controller = start();
  // Planted after the start, so the controller does not load it; any save would replace it with
  // JSON.
  store("untouched");
  // True is already the value, and the unknown font in the next call is refused, so neither may
  // save.
  run(controller->setSelectTextAsync(true));
  run(controller->setLastBeautifyFontFamilyAsync("Unknown"));
  EXPECT_EQ(storedText(), "untouched");
  run(controller->setSelectTextAsync(false));
  run(controller->setLastBeautifyFontFamilyAsync("NotoSansSC"));
  const tk::Json saved = tk::json::parse(storedText());
  EXPECT_EQ(saved["selectText"], false);
  EXPECT_EQ(saved["lastBeautifyFontFamily"], "NotoSansSC");
}

}  // namespace
