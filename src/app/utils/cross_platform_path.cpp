/*
 * Replaces separators one for one in a copy of the path, so its length stays the same.
 */
#include "utils/cross_platform_path.h"

#include <QDir>

QString CrossPlatformPath::ensurePlatformSeparators(const QString& path) {
  const QChar separator = QDir::separator();
  QString result = path;
  for (QChar& c : result) {
    if (c == u'/' || c == u'\\') c = separator;
  }
  return result;
}
