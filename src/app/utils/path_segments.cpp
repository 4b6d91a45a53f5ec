#include "utils/path_segments.h"

#include <QRegularExpression>

namespace {

// Windows roots: "C:\" style drives, "\\server\share" and a lone separator.
QString windowsRootOf(const QString& path, qsizetype& rest) {
  static const QRegularExpression drive(QStringLiteral(R"(^([A-Za-z]:)[\\/]+)"));
  static const QRegularExpression unc(QStringLiteral(R"(^[\\/]{2}([^\\/]+)[\\/]+([^\\/]+)[\\/]*)"));
  static const QRegularExpression slash(QStringLiteral(R"(^[\\/]+)"));
  if (const auto match = drive.match(path); match.hasMatch()) {
    rest = match.capturedLength();
    return match.captured(1) + QLatin1Char('\\');
  }
  if (const auto match = unc.match(path); match.hasMatch()) {
    rest = match.capturedLength();
    return QStringLiteral("\\\\%1\\%2\\").arg(match.captured(1), match.captured(2));
  }
  if (const auto match = slash.match(path); match.hasMatch()) {
    rest = match.capturedLength();
    return QStringLiteral("\\");
  }
  rest = 0;
  return {};
}

}  // namespace

PathSegments PathSegments::parse(const QString& path, Style style) {
  qsizetype rest = 0;
  QString root;
  QStringList raw;
  if (style == Style::windows) {
    root = windowsRootOf(path, rest);
    raw = path.mid(rest).split(QRegularExpression(QStringLiteral(R"([\\/])")), Qt::SkipEmptyParts);
  } else {
    if (path.startsWith(QLatin1Char('/'))) root = QStringLiteral("/");
    raw = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  }
  return PathSegments(style, root, resolveDots(raw, !root.isEmpty()));
}

QStringList PathSegments::resolveDots(const QStringList& raw, bool absolute) {
  QStringList segments;
  for (const auto& segment : raw) {
    if (segment == QStringLiteral(".")) continue;
    if (segment == QStringLiteral("..")) {
      if (!segments.isEmpty() && segments.last() != QStringLiteral("..")) {
        segments.removeLast();
      } else if (!absolute) {
        segments << segment;
      }
      continue;
    }
    segments << segment;
  }
  return segments;
}

QString PathSegments::normalized() const {
  const QString body = _segments.join(separator());
  if (_root.isEmpty()) return body.isEmpty() ? QStringLiteral(".") : body;
  return _root + body;
}

PathSegments PathSegments::joined(const QStringList& segments) const {
  return PathSegments(_style, _root, resolveDots(_segments + segments, isAbsolute()));
}

PathSegments PathSegments::withSegments(QStringList segments) const {
  return PathSegments(_style, _root, resolveDots(segments, isAbsolute()));
}

bool PathSegments::sameText(const QString& a, const QString& b) const {
  return a.compare(b, _style == Style::windows ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

bool PathSegments::startsWith(const PathSegments& other) const {
  if (!sameText(_root, other._root) || _segments.size() < other._segments.size()) return false;
  for (qsizetype i = 0; i < other._segments.size(); ++i) {
    if (!sameText(_segments[i], other._segments[i])) return false;
  }
  return true;
}

bool PathSegments::equals(const PathSegments& other) const {
  return _segments.size() == other._segments.size() && startsWith(other);
}

bool PathSegments::isInside(const PathSegments& other) const {
  return _segments.size() > other._segments.size() && startsWith(other);
}

QStringList PathSegments::relativeTo(const PathSegments& other) const { return _segments.mid(other._segments.size()); }
