#include "theme/app_fonts.h"

#include "folira/canvas_text_editor/text_font_families.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QResource>

#include <fontconfig/fontconfig.h>

#include <mutex>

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

// The faces a family name maps onto, then the name: a first name the font
// list does not hold costs a fallback sort of every installed font, for each
// script, before its substitutes are tried, and they find the same face.
QStringList installedFacesFirst(const char* family) {
  AppFonts::ensureRegistered();
  const QString name = QString::fromLatin1(family);
  return QFont::substitutes(name) + QStringList{name};
}

}  // namespace

QStringList AppFonts::textFallbacks() {
  return {QStringLiteral("PingFang SC"), QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei")};
}

QStringList AppFonts::textFamilies() { return installedFacesFirst(textFamily) + textFallbacks(); }

QFont AppFonts::iconFont(int pixelSize) {
  QFont font;
  font.setFamilies(installedFacesFirst(iconFamily));
  font.setPixelSize(pixelSize);
  return font;
}

QStringList AppFonts::simplifiedHanFamilies() { return QStringList{QStringLiteral("Noto Sans CJK SC")} + textFallbacks(); }

void AppFonts::preferSimplifiedHanInApplicationFont() {
  ensureRegistered();
  QFont font = QApplication::font();
  // The face the platform's family name resolves to: an alias such as
  // "Sans Serif" at the head of a list is passed over for the faces after it.
  font.setFamilies(QStringList{QFontInfo(font).family()} + simplifiedHanFamilies());
  QApplication::setFont(font);
}

void AppFonts::ensureRegistered() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  leaveWebFontFilesOut();
  QFont::insertSubstitutions(QString::fromLatin1(textFamily), simplifiedHanFamilies());
  QFont::insertSubstitution(QString::fromLatin1(iconFamily), QStringLiteral("Material Icons"));
}

QByteArray AppFonts::bundledFontBytes(const QString& assetPath) {
  const QResource resource(QStringLiteral(":/") + assetPath);
  if (!resource.isValid()) return {};
  // The build stores the fonts uncompressed, so they are used where the
  // library holds them instead of copied.
  if (resource.compressionAlgorithm() != QResource::NoCompression) return resource.uncompressedData();
  return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size());
}

void AppFonts::ensureTextFontsRegistered() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    ensureRegistered();
    for (const TextFontFamily& family : textFontFamilies) {
      const int id = QFontDatabase::addApplicationFontFromData(bundledFontBytes(QLatin1String(family.bundledFile)));
      const QStringList faces = QFontDatabase::applicationFontFamilies(id);
      if (faces.isEmpty()) {
        qWarning().noquote() << "AppFonts: the bundled font" << family.bundledFile << "could not be registered";
        continue;
      }
      // Qt tries a name's substitutes only after every family a font
      // lists, so a stored name followed by its fallbacks still finds its
      // own face first while none of the fallbacks is an installed family.
      QFont::insertSubstitution(QString::fromLatin1(family.storedName), faces.first());
    }
  });
}
