#include "toolkit/storage/stored_path.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace tk {

namespace {

bool isAbsoluteStoredForm(const QString& path) {
  static const QRegularExpression driveLetter(QStringLiteral("^[A-Za-z]:"));
  return path.startsWith(u'/') || driveLetter.match(path).hasMatch();
}

// The segments of a relative path with "." dropped and ".." applied, or
// nothing when ".." climbs above the start.
std::optional<QStringList> normalisedSegments(const QString& path) {
  QStringList segments;
  for (const QString& segment : path.split(u'/', Qt::SkipEmptyParts)) {
    if (segment == u'.') continue;
    if (segment != QLatin1String("..")) {
      segments.append(segment);
    } else if (segments.isEmpty()) {
      return std::nullopt;
    } else {
      segments.removeLast();
    }
  }
  return segments;
}

// The path with every link resolved: the canonical form of its deepest
// existing ancestor followed by the part that does not exist yet.
QString canonicalPath(const QString& path) {
  QString existing = QDir::cleanPath(QDir(path).absolutePath());
  QStringList missing;
  while (!QFileInfo::exists(existing)) {
    const QString parent = QFileInfo(existing).absolutePath();
    if (parent == existing) break;
    missing.prepend(QFileInfo(existing).fileName());
    existing = parent;
  }
  QString canonical = QFileInfo(existing).canonicalFilePath();
  if (canonical.isEmpty()) canonical = existing;
  for (const QString& name : missing) canonical += u'/' + name;
  return QDir::cleanPath(canonical);
}

bool isInside(const QString& root, const QString& path) {
  return path.startsWith(root.endsWith(u'/') ? root : root + u'/') && path.size() > root.size();
}

// Follows the segments from the canonical folder one at a time, so that a
// link anywhere on the way (also one whose target is missing) is judged by
// where it leads.
bool staysInside(const QString& canonicalFolder, const QStringList& segments) {
  QString current = canonicalFolder;
  for (qsizetype i = 0; i < segments.size(); ++i) {
    const QString next = current + u'/' + segments[i];
    const QFileInfo info(next);
    if (info.isSymLink()) {
      const QString target = info.canonicalFilePath();
      if (target.isEmpty() || !isInside(canonicalFolder, target)) return false;
      current = target;
    } else if (!info.exists()) {
      return true;
    } else {
      current = next;
    }
  }
  return isInside(canonicalFolder, current);
}

}  // namespace

std::optional<QString> StoredPath::resolve(const QString& folder, const QString& stored) {
  QString path = stored;
  path.replace(u'\\', u'/');
  if (path.isEmpty() || path.contains(QChar(0)) || isAbsoluteStoredForm(path)) return std::nullopt;
  const std::optional<QStringList> segments = normalisedSegments(path);
  if (!segments || segments->isEmpty()) return std::nullopt;
  if (!staysInside(canonicalPath(folder), *segments)) return std::nullopt;
  return QDir::cleanPath(QDir(folder).absolutePath()) + u'/' + segments->join(u'/');
}

std::optional<QString> StoredPath::toStored(const QString& folder, const QString& localPath) {
  const QString canonicalFolder = canonicalPath(folder);
  const QString canonicalLocal = canonicalPath(localPath);
  if (!isInside(canonicalFolder, canonicalLocal)) return std::nullopt;
  const QString relative = QDir(canonicalFolder).relativeFilePath(canonicalLocal);
  if (!resolve(folder, relative)) return std::nullopt;
  return relative;
}

}  // namespace tk

