/*
 * Checks two independent ways of telling a dark desktop: from a value the portal answers, which
 * may leave the question open, and from the colours of a palette, which gives a plain yes or no.
 */
#include "runner/desktop_color_scheme.h"

#include <gtest/gtest.h>

#include <QDBusVariant>

namespace {

// Adds one D-Bus variant layer; two nested calls give a variant in a variant, which the decoder
// has to peel down to the number.
QVariant wrapped(const QVariant& value) { return QVariant::fromValue(QDBusVariant(value)); }

struct PortalValue {
  const char* what;
  QVariant value;
  // Empty means that no preference is stated, which is not the same as light.
  std::optional<bool> dark;
};

TEST(DesktopColorSchemeTest, ThePortalsColourSchemeDecidesOnlyWhenItStatesAPreference) {
  const PortalValue values[] = {
      {"prefer dark", QVariant(1u), true},
      {"prefer light", QVariant(2u), false},
      {"no preference", QVariant(0u), std::nullopt},
      {"an unknown scheme", QVariant(3u), std::nullopt},
      {"ReadOne's variant", wrapped(QVariant(1u)), true},
      {"Read's variant in a variant", wrapped(wrapped(QVariant(2u))), false},
      {"a text", wrapped(QVariant(QStringLiteral("dark"))), std::nullopt},
      {"nothing", QVariant(), std::nullopt},
  };
  for (const PortalValue& each : values) EXPECT_EQ(DesktopColorScheme::darkFromPortalValue(each.value), each.dark) << each.what;
}

TEST(DesktopColorSchemeTest, APaletteWithLightTextOnADarkerWindowIsDark) {
  QPalette light;
  light.setColor(QPalette::Window, QColor(240, 240, 240));
  light.setColor(QPalette::WindowText, Qt::black);
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(45, 45, 45));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  EXPECT_FALSE(DesktopColorScheme::paletteIsDark(light));
  EXPECT_TRUE(DesktopColorScheme::paletteIsDark(dark));
}

}  // namespace
