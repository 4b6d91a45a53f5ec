/*
 * Checks when canvas content is inverted for the dark theme and what the inversion does to
 * colours, text styles and drawn ink. The rule reads the theme from a widget and the preference
 * from the SettingsController registered in the container, so the fixture resets that shared state
 * around its tests. The colour tests need no settings, as they pass the decision to invert as an
 * argument. The last test renders a stroke and reads back its pixels.
 */
#include "utils/canvas_night_mode.h"

#include "controllers/settings_controller.h"
#include "folira/drawpath/stroke_renderer.h"
#include "support/run_task.h"
#include "theme/app_theme.h"
#include "toolkit/di/container.h"
#include "toolkit/storage/preferences.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

// A host widget in the light or dark theme.
std::unique_ptr<QWidget> hostIn(bool dark) {
  auto host = std::make_unique<QWidget>();
  AppTheme::apply(*host, dark);
  return host;
}

class CanvasNightModeSettings : public ::testing::Test {
 protected:
  // Preferences go to a temporary file, so neither stored settings of the user nor those of
  // another test decide the result.
  void SetUp() override { tk::Preferences::useFile(_directory.filePath(QStringLiteral("preferences.json"))); }
  // The container and the preferences outlive a test, so a controller left registered would reach
  // the tests that follow.
  void TearDown() override {
    tk::Container::instance().remove<SettingsController>(true);
    tk::Preferences::resetInstance();
  }

  QTemporaryDir _directory;
};

TEST_F(CanvasNightModeSettings, InvertsCanvasContentOnlyInTheDarkThemeWithThePreferenceOn) {
  struct Case {
    bool dark;
    std::optional<bool> preference;  // none: no settings controller registered
    bool invert;
  };
  // In the dark theme a missing controller counts as the preference being on; in the light theme
  // nothing inverts, whatever is set.
  const Case cases[] = {
      {false, std::nullopt, false}, {false, true, false}, {false, false, false},
      {true, std::nullopt, true},   {true, true, true},   {true, false, false},
  };
  for (const Case& c : cases) {
    // Without this the controller of the case before would still answer in a case that wants none.
    tk::Container::instance().remove<SettingsController>(true);
    if (c.preference) {
      auto settings = tk::Container::instance().put(std::make_shared<SettingsController>(), true);
      settings->canvasAutoInvertInDarkMode.set(*c.preference);
    }
    const auto host = hostIn(c.dark);
    EXPECT_EQ(CanvasNightMode::shouldInvertCanvasContent(*host), c.invert)
        << "dark " << c.dark << " preference " << (c.preference ? int(*c.preference) : -1);
    EXPECT_EQ(CanvasNightMode::isDarkMode(*host), c.dark);
  }
}

TEST_F(CanvasNightModeSettings, TheStoredPreferenceReachesTheRuleOnceLoaded) {
  const QString key = QStringLiteral("canvas_auto_invert_in_dark_mode");
  // Stored before the controller exists, so that its loading finds the value false.
  ASSERT_TRUE(tk::test::run(tk::Preferences::instance()->setBool(key, false)));
  auto settings = tk::Container::instance().put(std::make_shared<SettingsController>(), true);
  settings->onInit();
  const auto host = hostIn(true);
  // The value may arrive after onInit returns, so the check repeats while the event loop runs.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !CanvasNightMode::shouldInvertCanvasContent(*host); }));
}

TEST(CanvasNightMode, BackgroundsFollowTheTheme) {
  const auto light = hostIn(false);
  const auto dark = hostIn(true);
  EXPECT_EQ(CanvasNightMode::resolveCanvasBackgroundColor(*light), QColor(Qt::white));
  EXPECT_EQ(CanvasNightMode::resolveCanvasBackgroundColor(*dark), QColor(0xFF050505));
  EXPECT_EQ(CanvasNightMode::resolveViewportBackgroundColor(*light), QColor(0xFFF0F0F0));
  EXPECT_EQ(CanvasNightMode::resolveViewportBackgroundColor(*dark), QColor(0xFF111318));
  // A child takes the theme of the window it sits in.
  QWidget child(dark.get());
  EXPECT_TRUE(CanvasNightMode::isDarkMode(child));
}

TEST(CanvasNightMode, TextStylesInvertOnlyTheColoursTheySet) {
  const TextStyle style{.fontSize = 14, .color = 0xFF000000};
  const TextStyle inverted = CanvasNightMode::invertTextStyle(style, true);
  EXPECT_EQ(inverted.color, 0xFFFFFFFFu);
  EXPECT_FALSE(inverted.backgroundColor);
  EXPECT_EQ(inverted.fontSize, 14);
  // White at alpha 0x80 turns black and keeps its alpha, which gives 0x80000000.
  const TextStyle marked{.color = 0x80FFFFFF, .backgroundColor = 0xFF1A1A66};
  const TextStyle night = CanvasNightMode::invertTextStyle(marked, true);
  EXPECT_EQ(night.color, 0x80000000u);
  EXPECT_EQ(*night.backgroundColor,
            CanvasNightMode::invertCanvasColor(QColor::fromRgba(0xFF1A1A66), true).rgba());
  EXPECT_EQ(CanvasNightMode::invertTextStyle(marked, false), marked);
}

TEST(CanvasNightMode, InvertsLightnessAndKeepsHueAndAlpha) {
  EXPECT_EQ(CanvasNightMode::invertCanvasColor(Qt::black, true), QColor(Qt::white));
  EXPECT_EQ(CanvasNightMode::invertCanvasColor(Qt::white, true), QColor(Qt::black));
  const QColor midRed = QColor::fromHslF(0.0f, 1.0f, 0.5f);
  // Lightness 0.5 maps to 1 - 0.5, so pure red stays as it is. Compared as rgba, since QColor's
  // own equality also tells an HSL colour from an RGB one.
  EXPECT_EQ(CanvasNightMode::invertCanvasColor(midRed, true).rgba(), midRed.rgba());
  const QColor halfNavy(0, 0, 128, 128);
  const QColor inverted = CanvasNightMode::invertCanvasColor(halfNavy, true);
  EXPECT_EQ(inverted.alpha(), 128);
  // The lightness goes from about 0.25 to 0.75; the tolerance allows for rounding to 8-bit
  // channels.
  EXPECT_NEAR(inverted.lightnessF(), 1 - halfNavy.lightnessF(), 0.005);
  EXPECT_EQ(inverted.hslHue(), halfNavy.hslHue());
  EXPECT_EQ(CanvasNightMode::invertCanvasColor(halfNavy, false), halfNavy);
}

TEST(CanvasNightMode, InvertedInkShowsLightOnTheDarkCanvas) {
  // A host in night mode fills its draw objects with inverted colours and
  // the renderer draws them as given.
  const auto points = StrokePointList::make({{20, 25.5, 1}, {180, 25.5, 1}});
  auto strokeIn = [&](QColor color) {
    return DrawPathInfo({.id = QStringLiteral("ink"), .color = color, .points = points, .width = 6, .version = 1});
  };
  auto render = [&](QColor background, QColor ink) {
    QImage image(200, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    StrokeRenderer().renderStrokes(painter, {strokeIn(ink)});
    return image;
  };
  const QColor navy(20, 30, 90);
  const QImage day = render(Qt::white, navy);
  const QImage night = render(QColor(0xFF050505), CanvasNightMode::invertCanvasColor(navy, true));
  EXPECT_EQ(day.pixelColor(100, 25), navy);
  const QColor shown = night.pixelColor(100, 25);
  // Navy has a lightness of (20 + 90) / 2 / 255, about 0.22, so its inverse is near 0.78.
  EXPECT_GT(shown.lightnessF(), 0.7);
  EXPECT_EQ(shown.hslHue(), navy.hslHue());
  EXPECT_EQ(night.pixelColor(100, 45), QColor(0xFF050505));
}

}  // namespace
