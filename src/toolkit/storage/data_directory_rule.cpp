/*
 * Finds the data directory by asking the stored setting first and deriving a path from the
 * executable's folder only when that gives nothing.
 */
#include "toolkit/storage/data_directory_rule.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace tk {

std::optional<QString> DataDirectoryRule::configuredDirectory() {
  QSettings settings(QStringLiteral("Selvane"), QStringLiteral("Quorbel"));
  // Takes in a change made by another process since this one last read.
  settings.sync();
  const QVariant value = settings.value(QStringLiteral("DataDir"));
  // An ini value with an unquoted comma reads as a list, not a text, and so counts as not set.
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  const QString trimmed = value.toString().trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

QString DataDirectoryRule::fallbackDirectory(const QString& executableDirectory) {
  const QFileInfo directory(QDir::cleanPath(QDir(executableDirectory).absolutePath()));
  // /opt/App/Software gives /opt/App/data, while /opt/App/bin gives /opt/App/bin/data. Without
  // cleanPath a trailing slash would leave fileName() empty.
  const bool isSoftwareFolder = directory.fileName().toLower() == QLatin1String("software");
  return (isSoftwareFolder ? directory.path() : directory.filePath()) + QStringLiteral("/data");
}

QString DataDirectoryRule::resolve(const QString& executableDirectory) {
  if (const std::optional<QString> configured = configuredDirectory()) {
    return QDir::cleanPath(QDir(*configured).absolutePath());
  }
  return fallbackDirectory(executableDirectory);
}

}  // namespace tk
