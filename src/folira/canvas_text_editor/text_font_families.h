#pragma once

#include <QString>

#include <array>

// The fonts rich text may be set in: the stored family name, the name the
// user sees and the font file the application bundles for it (read as ":/"
// and the path). Four of the families have no freely redistributable font,
// so their files hold a free face of a similar style: WenQuanYi Micro Hei
// for the rounded sans, AR PL KaitiM GB for the blackboard script, AR PL
// UKai CN for the brush kaishu and WenQuanYi Zen Hei for the playful sans.
// A PDF export embeds `exportFile`: the bundled file, or for a face of CFF
// outlines a copy with TrueType outlines, because PDFium embeds every face
// as a TrueType font file and readers reject one that holds CFF outlines.
struct TextFontFamily {
  const char* storedName;
  const char* shownName;
  const char* bundledFile;
  const char* exportFile;
};

inline constexpr std::array<TextFontFamily, 6> textFontFamilies{{
    {"CangErShuYuanTiW03", "仓耳舒圆体", "assets/fonts/WenQuanYiMicroHei.ttf",
     "assets/fonts/WenQuanYiMicroHei.ttf"},
    {"HongLeiBanShuJianTi", "鸿雷板书简体", "assets/fonts/ARPLKaitiMGB.ttf", "assets/fonts/ARPLKaitiMGB.ttf"},
    {"MaShanZheng", "马善政毛笔楷书", "assets/fonts/ARPLUKaiCN.ttf", "assets/fonts/ARPLUKaiCN.ttf"},
    {"ZCOOLKuaiLe", "站酷快乐体", "assets/fonts/WenQuanYiZenHei.ttf", "assets/fonts/WenQuanYiZenHei.ttf"},
    {"LXGWWenKaiLite", "霞鹜文楷", "assets/fonts/LXGWWenKai-Regular.ttf", "assets/fonts/LXGWWenKai-Regular.ttf"},
    {"NotoSansSC", "思源黑体", "assets/fonts/NotoSansCJKsc-Regular.otf",
     "assets/fonts/NotoSansCJKsc-Regular-TrueType.ttf"},
}};

// The family of that stored name; any other name is set in the first, the
// default family.
inline const TextFontFamily& resolveTextFontFamily(const QString& family) {
  for (const TextFontFamily& known : textFontFamilies)
    if (family == QLatin1StringView(known.storedName)) return known;
  return textFontFamilies.front();
}

inline bool isKnownFontFamily(const QString& family) {
  for (const TextFontFamily& known : textFontFamilies)
    if (family == QLatin1StringView(known.storedName)) return true;
  return false;
}

// The shown name of a family; one outside the table shows its stored name.
inline QString resolveFontDisplayName(const QString& family) {
  for (const TextFontFamily& known : textFontFamilies)
    if (family == QLatin1StringView(known.storedName)) return QString::fromUtf8(known.shownName);
  return family;
}
