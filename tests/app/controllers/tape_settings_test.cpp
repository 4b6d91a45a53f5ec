/*
 * Checks how tape settings are read from a stored JSON document and kept consistent when single
 * values change. Reading repairs what does not fit: palette length, selected slot, width unit and
 * range, and a look that contradicts its category. The result of applyFromMap tells the caller
 * whether the document should be written again, while the setters for pattern and category return
 * whether they changed something.
 */
#include "controllers/tape_settings.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

tk::Json json(const char* text) { return tk::json::parse(std::string_view(text)); }

TEST(TapeSettingsTest, StoredPalettesArePaddedOrCutToSixSlots) {
  TapeSettings settings;
  // The missing slots are filled by position: slots 3 to 5 take the default colours of those same
  // slots.
  settings.applyFromMap(json(R"({"unitVersion":1,"tapeColor":1,"paletteColors":[1,2,3]})"));
  PaletteColors expected = {1, 2, 3, 0xFFFFC7D0, 0xFFDDF5B8, 0xFFBFD7F5};
  EXPECT_EQ(settings.paletteColors.value(), expected);
  settings.applyFromMap(json(R"({"unitVersion":1,"tapeColor":1,"paletteColors":[1,2,3,4,5,6,7,8]})"));
  expected = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(settings.paletteColors.value(), expected);
}

TEST(TapeSettingsTest, TheCurrentColourDecidesTheSelectedSlot) {
  struct Case {
    const char* document;
    int selected;
    QRgb slotColor;
  };
  // Colour 77 is in no slot, so index 9 is cut to 5 and that slot takes the colour. 4294957434 is
  // 0xFFFFD97A, already in default slot 2, so that slot wins over the stored index 0.
  const Case cases[] = {
      {R"({"unitVersion":1,"tapeColor":77,"selectedPaletteIndex":9})", 5, 77},
      {R"({"unitVersion":1,"tapeColor":4294957434,"selectedPaletteIndex":0})", 2, 0xFFFFD97A},
  };
  for (const Case& testCase : cases) {
    TapeSettings settings;
    settings.applyFromMap(json(testCase.document));
    EXPECT_EQ(settings.selectedPaletteIndex.value(), testCase.selected) << testCase.document;
    EXPECT_EQ(settings.paletteColors.value()[testCase.selected], testCase.slotColor) << testCase.document;
  }
}

TEST(TapeSettingsTest, WidthsOfTheOlderUnitAreReadAsPointsAndAskToBeRewritten) {
  struct Case {
    const char* document;
    double width;
    bool rewrite;
  };
  // Without a unitVersion 14.17 becomes 5.0, and a missing width gives 1.8. With it the number is
  // kept, rounded to one decimal and held between 1.0 and 12.0, with no rewrite asked for even
  // when the value was altered.
  const Case cases[] = {
      {R"({"tapeWidth":14.17})", 5.0, true},
      {R"({})", 1.8, true},
      {R"({"unitVersion":1,"tapeWidth":0.4})", 1.0, false},
      {R"({"unitVersion":1,"tapeWidth":3.14159})", 3.1, false},
      {R"({"unitVersion":1,"tapeWidth":20})", 12.0, false},
  };
  for (const Case& testCase : cases) {
    TapeSettings settings;
    EXPECT_EQ(settings.applyFromMap(json(testCase.document)), testCase.rewrite) << testCase.document;
    EXPECT_DOUBLE_EQ(settings.currentTapeWidth.value(), testCase.width) << testCase.document;
  }
  TapeSettings settings;
  // Infinity does not end at the upper bound of 12.0 but at the lower one.
  settings.setTapeWidth(std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(settings.currentTapeWidth.value(), 1.0);
}

TEST(TapeSettingsTest, TheLookFollowsTheCategoryAndThePattern) {
  TapeSettings settings;
  // Solid is a category of its own and not a pattern, so it is refused and the look stays as it
  // was.
  EXPECT_FALSE(settings.setPatternStyle(ETextureStyle::solid));
  EXPECT_EQ(settings.currentTapeStyle.value(), ETextureStyle::type1);
  ASSERT_TRUE(settings.setStyleCategory(TapeStyleCategory::solid));
  EXPECT_EQ(settings.currentTapeStyle.value(), ETextureStyle::solid);
  EXPECT_FALSE(settings.setStyleCategory(TapeStyleCategory::solid));
  // Choosing a pattern leaves the solid category, so the chosen pattern shows at once.
  ASSERT_TRUE(settings.setPatternStyle(ETextureStyle::type2));
  EXPECT_EQ(settings.currentStyleCategory.value(), TapeStyleCategory::pattern);
  EXPECT_EQ(settings.currentTapeStyle.value(), ETextureStyle::type2);

  // A stored look that disagrees with its category is derived again.
  settings.applyFromMap(json(R"({"unitVersion":1,"tapeStyle":4,"styleCategory":2,"patternStyle":3})"));
  EXPECT_EQ(settings.currentPatternStyle.value(), ETextureStyle::type1);
  EXPECT_EQ(settings.currentTapeStyle.value(), ETextureStyle::type1);
}

}  // namespace
