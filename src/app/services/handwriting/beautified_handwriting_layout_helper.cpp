#include "services/handwriting/beautified_handwriting_layout_helper.h"

#include "folira/canvas_text_editor/text_font_families.h"

QStringList BeautifiedHandwritingLayoutHelper::resolveFontFallbacks(const QString& family) {
  const QStringList system{QStringLiteral("PingFang SC"), QStringLiteral("Microsoft YaHei UI")};
  if (family == QLatin1String("NotoSansSC")) return system;
  if (isKnownFontFamily(family)) return QStringList{QStringLiteral("NotoSansSC")} + system;
  return {QStringLiteral("NotoSansSC")};
}
