#include "theme/app_fonts.h"

#include <QFont>

#include <fontconfig/fontconfig.h>

namespace {

// Fonts installed both as TrueType and as WOFF or WOFF2 files (the icon
// font is) are read from their TrueType file: a WOFF2 face is unpacked
// each time it is opened, 8 ms for the icon font at every start. The rule
// holds from the font list on, so it is set before the first text is laid
// out, in place of the configuration that list would load anyway.
void leaveWebFontFilesOut() {
  FcConfig* config = FcInitLoadConfig();
  if (!config) return;
  static constexpr char rule[] =
      "<fontconfig><selectfont><rejectfont><glob>*.woff</glob><glob>*.woff2</glob></rejectfont></selectfont>"
      "</fontconfig>";
  if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rule), FcTrue) &&
      FcConfigBuildFonts(config)) {
    FcConfigSetCurrent(config);
  }
  FcConfigDestroy(config);
}

}  // namespace

QStringList AppFonts::textFallbacks() {
  return {QStringLiteral("PingFang SC"), QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei")};
}

void AppFonts::ensureRegistered() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  leaveWebFontFilesOut();
  QFont::insertSubstitutions(QString::fromLatin1(textFamily),
                             QStringList{QStringLiteral("Noto Sans CJK SC")} + textFallbacks());
  QFont::insertSubstitution(QString::fromLatin1(iconFamily), QStringLiteral("Material Icons"));
}
