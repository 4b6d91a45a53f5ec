#pragma once

#include <QString>

#include <array>

// The fonts rich text may be set in: the stored family name and the name
// the user sees.
struct TextFontFamily {
  const char* storedName;
  const char* shownName;
};

inline constexpr std::array<TextFontFamily, 6> textFontFamilies{{
    {"CangErShuYuanTiW03", "仓耳舒圆体"},
    {"HongLeiBanShuJianTi", "鸿雷板书简体"},
    {"MaShanZheng", "马善政毛笔楷书"},
    {"ZCOOLKuaiLe", "站酷快乐体"},
    {"LXGWWenKaiLite", "霞鹜文楷"},
    {"NotoSansSC", "思源黑体"},
}};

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
