#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <QStringList>

// The font families the screens name, mapped onto the fonts this system
// has: "NotoSansSC" onto Noto Sans CJK SC (then the other CJK families), and
// the icon font "MaterialIcons" onto Material Icons; and the bundled text
// fonts, one face per family of text_font_families.h.
class AppFonts {
 public:
  static constexpr const char* textFamily = "NotoSansSC";
  static constexpr const char* iconFamily = "MaterialIcons";

  // Once per process; every caller that draws text may call it.
  static void ensureRegistered();
  static QStringList textFallbacks();
  // The families of the screens' text: the face the text family maps onto
  // first, then that name and its fallbacks.
  static QStringList textFamilies();
  // The icon font at that size.
  static QFont iconFont(int pixelSize);
  // The Simplified Chinese faces in the order they are tried: this
  // system's, then those of other desktops.
  static QStringList simplifiedHanFamilies();
  // Keeps the platform's face of the application font for Latin text and
  // takes Han from the Simplified Chinese face before any fallback the
  // system would pick (fontconfig picks the Japanese face of the same
  // collection): the window title, or a page laid out before it is placed
  // on a themed screen, shows Chinese glyph forms, and no second face of
  // the collection is opened. Once, before the first window paints.
  static void preferSimplifiedHanInApplicationFont();
  // Registers the bundled text fonts and maps each stored family name onto
  // its face. Once per process, from any thread, before the first rich
  // text or font menu is laid out: registering them costs about 13 ms,
  // which start-up does not pay.
  static void ensureTextFontsRegistered();
  // The bytes of a bundled font file ("assets/fonts/…"), read in place;
  // empty when there is no such file.
  static QByteArray bundledFontBytes(const QString& assetPath);
};
