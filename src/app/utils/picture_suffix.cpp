/*
 * Reduces a name or bare suffix to a lower-case picture suffix from a fixed set: "scan.PNG" gives
 * ".png", "scan.tiff" gives ".jpg".
 */
#include "utils/picture_suffix.h"

#include <QSet>

QString writablePictureSuffix(const QString& nameOrSuffix) {
  static const QSet<QString> written{"jpg", "jpeg", "png", "gif", "webp", "bmp"};
  const qsizetype dot = nameOrSuffix.lastIndexOf(QLatin1Char('.'));
  const QString suffix = (dot < 0 ? nameOrSuffix : nameOrSuffix.mid(dot + 1)).trimmed().toLower();
  return QStringLiteral(".") + (written.contains(suffix) ? suffix : QStringLiteral("jpg"));
}
