#pragma once

#include <QDateTime>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <optional>

#include "database/models/study_set.h"

class QPainter;

// What every screen that shows a study set draws alike: its cover, its tag
// chips, its dates and the trash's countdown.
class StudySetVisuals {
 public:
  // The set's own cover file (stored relative to its folder or as an absolute
  // path inside it) when one exists there; none for a
  // built-in cover, a missing file or a path that leaves the folder.
  static std::optional<QString> coverFile(const StudySet& studySet, const QString& studySetsDirectory);
  // The cover filling box (cropped to it, or fitted inside with contain),
  // clipped to corners of radius at the left and rightRadius at the right.
  // Without a file the set's drawn default cover stands in.
  static void paintCover(QPainter& painter, const QRectF& box, const StudySet& studySet,
                         const std::optional<QString>& file, double radius = 8, double rightRadius = -1,
                         bool contain = false);
  // One chip per tag on a single line from box's left, clipped to box.
  static void paintTags(QPainter& painter, const QRectF& box, const QStringList& tags, bool compact);
  // The width of that line when nothing clips it.
  static double tagsWidth(const QStringList& tags, bool compact);
  static double tagLineHeight(bool compact);
  // The library's colour of the tag, or the colour of a tag it lacks.
  static QRgb _resolveTagColor(const QString& name);

  static QString formatDate(const QDateTime& time);
  static QString formatDateTime(const QDateTime& time);
  static QString buildRelativeDeleteText(const std::optional<QDateTime>& trashedAt, const QDateTime& now);

  // ceil(2 × size) for a finite size above 0, else none.
  static std::optional<int> _decodeDimension(double size);

 private:
  static QImage _decodeCover(const QString& file, QSize pixels);
  static QPixmap _renderCover(QSizeF size, qreal ratio, int hue, const QImage& image, double left, double right,
                              bool contain);
  static void _drawDefaultCover(QPainter& painter, const QRectF& box, int hue);
};
