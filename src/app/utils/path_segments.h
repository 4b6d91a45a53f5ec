#pragma once

#include <QString>
#include <QStringList>

// A path split into its root and segments, by the rules of one platform:
// on Windows both "\" and "/" separate, a root is a drive ("C:\"), a UNC
// prefix or a leading separator, and comparisons ignore the case of ASCII
// letters; on POSIX only "/" separates and case counts.
class PathSegments {
 public:
  enum class Style { windows, posix };
  static constexpr Style platformStyle() {
#ifdef Q_OS_WIN
    return Style::windows;
#else
    return Style::posix;
#endif
  }

  static PathSegments parse(const QString& path, Style style);

  bool isAbsolute() const { return !_root.isEmpty(); }
  const QStringList& segments() const { return _segments; }
  // "." and ".." resolved (".." never climbs above the root), repeated
  // separators removed, written with the platform's separator.
  QString normalized() const;
  // This path joined with relative segments, normalised.
  PathSegments joined(const QStringList& segments) const;
  PathSegments withSegments(QStringList segments) const;

  bool equals(const PathSegments& other) const;
  // Strictly below other, never equal.
  bool isInside(const PathSegments& other) const;
  // The segments below other; only meaningful when isInside(other).
  QStringList relativeTo(const PathSegments& other) const;

 private:
  PathSegments(Style style, QString root, QStringList segments)
      : _style(style), _root(std::move(root)), _segments(std::move(segments)) {}
  static QStringList resolveDots(const QStringList& raw, bool absolute);
  bool sameText(const QString& a, const QString& b) const;
  bool startsWith(const PathSegments& other) const;
  QChar separator() const { return _style == Style::windows ? QLatin1Char('\\') : QLatin1Char('/'); }

  Style _style;
  QString _root;
  QStringList _segments;
};
