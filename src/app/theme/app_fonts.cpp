#include "theme/app_fonts.h"

#include <QFont>

QStringList AppFonts::textFallbacks() {
  return {QStringLiteral("PingFang SC"), QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei")};
}

void AppFonts::ensureRegistered() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  QFont::insertSubstitutions(QString::fromLatin1(textFamily),
                             QStringList{QStringLiteral("Noto Sans CJK SC")} + textFallbacks());
  QFont::insertSubstitution(QString::fromLatin1(iconFamily), QStringLiteral("Material Icons"));
}
