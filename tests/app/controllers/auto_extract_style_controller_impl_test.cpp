/*
 * Checks how the default extract styles are loaded from a settings row, repaired and saved, and
 * how a card's own style is chosen over them. Each load builds a new controller over the same data
 * folder, so a later one reads what an earlier one saved.
 */
#include "controllers/auto_extract_style_controller_impl.h"

#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;
using S = EExtractDisplayStyle;

class AutoExtractStyleControllerTest : public ::testing::Test {
 protected:
  // An empty document writes no row, so the same helper serves both a first start and a reload of
  // saved settings. Waiting for the load keeps the checks from reading the values too early.
  std::shared_ptr<AutoExtractStyleControllerImpl> loaded(const QString& document) {
    if (!document.isEmpty())
      run(ModuleSettingRepos().saveByModuleNameAsync(
          ModuleSetting("seed", AutoExtractStyleControllerImpl::settingsModuleName, document)));
    auto styles = std::make_shared<AutoExtractStyleControllerImpl>();
    styles->onInit();
    run(styles->settingsLoadedAsync());
    return styles;
  }
  std::optional<ModuleSetting> row() {
    return run(ModuleSettingRepos().getByModuleNameAsync(AutoExtractStyleControllerImpl::settingsModuleName));
  }

  tk::test::TemporaryDataDirectory dataDir;
};

struct StoredCase {
  const char* document;
  S text;
  S rect;
};

TEST_F(AutoExtractStyleControllerTest, StoredIndexesNameTheStylesAndTheOlderSingleDefaultFillsTheGaps) {
  // Index 0 is borderFill, 1 is fill and 2 is border. In the fourth row 7 is out of range and "2"
  // is text, so both styles take the older default 1, fill. In the fifth, 1.0 and -1 are refused
  // and no older default exists, which leaves borderFill.
  const StoredCase cases[] = {
      {R"({"defaultStyle":2})", S::border, S::border},
      {R"({"defaultTextStyle":1})", S::fill, S::borderFill},
      {R"({"defaultTextStyle":1,"defaultRectStyle":2,"defaultStyle":0})", S::fill, S::border},
      {R"({"defaultTextStyle":7,"defaultRectStyle":"2","defaultStyle":1})", S::fill, S::fill},
      {R"({"defaultTextStyle":1.0,"defaultRectStyle":-1})", S::borderFill, S::borderFill},
      {R"([1,2])", S::borderFill, S::borderFill},
  };
  for (const StoredCase& stored : cases) {
    const auto styles = loaded(stored.document);
    EXPECT_EQ(styles->defaultTextStyle.value(), stored.text) << stored.document;
    EXPECT_EQ(styles->defaultRectStyle.value(), stored.rect) << stored.document;
    EXPECT_EQ(styles->defaultStyleForPickType(EPickType::rectangleExtract), stored.rect);
    EXPECT_EQ(styles->defaultStyleForPickType(EPickType::textInput), stored.text);
  }
  EXPECT_EQ(row()->settingsData, R"([1,2])") << "an unreadable row is left as it is";
}

TEST_F(AutoExtractStyleControllerTest, AMissingRowIsWrittenAndOnlyAChangedStyleIsSavedUnderANewId) {
  const auto styles = loaded({});
  ASSERT_TRUE(row());
  EXPECT_EQ(row()->settingsData, R"({"defaultTextStyle":0,"defaultRectStyle":0})");
  const QString firstId = row()->id;

  // Every real save gives the row a new id, so an unchanged id proves that setting the current
  // style again wrote nothing.
  run(styles->setCurrentDefaultTextStyleAsync(S::borderFill));
  EXPECT_EQ(row()->id, firstId) << "the current style again writes nothing";

  run(styles->setCurrentDefaultRectStyleAsync(S::border));
  run(styles->setCurrentDefaultTextStyleAsync(S::fill));
  EXPECT_EQ(row()->settingsData, R"({"defaultTextStyle":1,"defaultRectStyle":2})");
  EXPECT_NE(row()->id, firstId);
  EXPECT_EQ(loaded({})->defaultRectStyle.value(), S::border) << "read back by the next workspace";
}

TEST(ResolveExtractDisplayStyle, AStoredStyleWinsAndUnstyledRectanglesShowOnlyTheirOutline) {
  // With no style of its own, a rectangle shows only its border, while extracted text gets border
  // and fill.
  DocCardContent content{.type = EPickType::rectangleExtract};
  EXPECT_EQ(resolveExtractDisplayStyle(content), S::border);
  content.type = EPickType::textExtract;
  EXPECT_EQ(resolveExtractDisplayStyle(content), S::borderFill);
  content.extractDisplayStyle = S::fill;
  EXPECT_EQ(resolveExtractDisplayStyle(content), S::fill);
}

}  // namespace
