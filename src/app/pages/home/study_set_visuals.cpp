/*
 * Finds, draws and caches study-set covers, and lays out tag chips and date texts. coverFile turns
 * a stored path into an existing file, which the caller passes to paintCover; that looks in
 * QPixmapCache and only on a miss decodes and renders the picture. A missing or unreadable picture
 * ends in the drawn default cover. Measuring and painting tags share the same fonts, padding and
 * gap, so a width from tagsWidth matches what paintTags draws.
 */
#include "pages/home/study_set_visuals.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QUuid>

#include <cmath>

#include "controllers/study_controller.h"
#include "base/registered_controller.h"
#include "pages/home/home_icon.h"
#include "toolkit/storage/stored_path.h"

namespace {

// 30 days, or 2,592,000 seconds, counted from the moment a set was trashed.
constexpr qint64 kRetentionSeconds = 30LL * 24 * 60 * 60;
constexpr double kTagGap = 3;

// The font size in pixels and the padding on each side of the text.
struct ChipMetrics {
  int fontSize;
  double horizontal;
  double vertical;
};

ChipMetrics chipMetrics(bool compact) { return compact ? ChipMetrics{9, 6, 1} : ChipMetrics{11, 8, 2}; }

// Built once: the lists ask for them for every chip of every frame.
const QFont& chipFont(bool compact) {
  static const auto make = [](bool small) {
    QFont font;
    font.setPixelSize(chipMetrics(small).fontSize);
    return font;
  };
  // Local statics are built at the first call, not at program start, when the application object
  // that fonts need may not exist yet.
  static const QFont normal = make(false), small = make(true);
  return compact ? small : normal;
}

const QFontMetricsF& chipFontMetrics(bool compact) {
  static const QFontMetricsF normal(chipFont(false)), small(chipFont(true));
  return compact ? small : normal;
}

// Runs clockwise from the top edge, with each box corner as the control point of its curve. A 100
// × 140 box with left 4 and right 8 starts at (4, 0), runs to (92, 0) and curves to (100, 8).
QPainterPath bookOutline(const QRectF& box, double left, double right) {
  QPainterPath path;
  path.moveTo(box.left() + left, box.top());
  path.lineTo(box.right() - right, box.top());
  path.quadTo(box.topRight(), QPointF(box.right(), box.top() + right));
  path.lineTo(box.right(), box.bottom() - right);
  path.quadTo(box.bottomRight(), QPointF(box.right() - right, box.bottom()));
  path.lineTo(box.left() + left, box.bottom());
  path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - left));
  path.lineTo(box.left(), box.top() + left);
  path.quadTo(box.topLeft(), QPointF(box.left() + left, box.top()));
  path.closeSubpath();
  return path;
}

}  // namespace

std::optional<QString> StudySetVisuals::coverFile(const StudySet& studySet, const QString& studySetsDirectory) {
  if (!studySet.coverPath || studySet.coverPath->isEmpty() || studySet.hasBuiltInCover()) return std::nullopt;
  // The folder comes from the id, so only a real id may name one.
  if (studySet.id.size() != 36 || QUuid::fromString(studySet.id).isNull()) return std::nullopt;
  // A 36-character id that parses as a UUID has no braces or separators, so this names one folder
  // directly under studySetsDirectory.
  const QString folder = studySetsDirectory + QLatin1Char('/') + studySet.id;
  // The library keeps its managed covers as absolute paths inside the folder.
  const auto stored = QFileInfo(*studySet.coverPath).isAbsolute()
                          ? tk::StoredPath::toStored(folder, *studySet.coverPath)
                          : std::optional(*studySet.coverPath);
  if (!stored) return std::nullopt;
  auto file = tk::StoredPath::resolve(folder, *stored);
  // Only an existing regular file counts; a directory at that path gives none.
  if (!file || !QFileInfo(*file).isFile()) return std::nullopt;
  return file;
}

std::optional<int> StudySetVisuals::_decodeDimension(double size) {
  if (!std::isfinite(size) || size <= 0) return std::nullopt;
  // Twice the logical size whatever the screen's ratio, rounded up: 50.2 gives 101.
  return int(std::ceil(2 * size));
}

QImage StudySetVisuals::_decodeCover(const QString& file, QSize pixels) {
  QImageReader reader(file);
  // Applies the orientation stored in the picture, such as that of a photo taken sideways.
  reader.setAutoTransform(true);
  // When the format cannot tell its size beforehand, no scaling is set and the picture is decoded
  // whole. Otherwise 4000 × 3000 for a 200 × 280 box is decoded at 373 × 280, which covers the
  // box.
  const QSize original = reader.size();
  // Decoded only as large as the box needs, keeping the picture's shape.
  if (original.isValid()) reader.setScaledSize(original.scaled(pixels, Qt::KeepAspectRatioByExpanding));
  // A failed read gives a null image, for which _renderCover draws the default cover.
  return reader.read();
}

void StudySetVisuals::paintCover(QPainter& painter, const QRectF& box, const StudySet& studySet,
                                 const std::optional<QString>& file, double radius, double rightRadius,
                                 bool contain) {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  const auto w = _decodeDimension(box.width()), h = _decodeDimension(box.height());
  // An empty or non-finite box has nothing to draw and would make no usable pixmap.
  if (!w || !h) return;
  const QSize pixels(*w, *h);
  // The finished, rounded picture is kept, so that a long list scrolls by
  // copying pixmaps; a changed file has a new time and so a new key.
  const int hue = int(qHash(studySet.id) % 360);
  // Without a file the picture depends on the set only through its hue, so sets of equal hue share
  // one pixmap.
  const QString source = file ? *file + QLatin1Char('@') + QString::number(QFileInfo(*file).lastModified().toMSecsSinceEpoch())
                              : QStringLiteral("default:") + QString::number(hue);
  // Holds what the rendering depends on; a new input that changes the picture must join it, or
  // stale pixmaps would be shown. Each arg fills the lowest marker left, so ratio, given last,
  // lands at %7 in the middle.
  const QString key = QStringLiteral("study-cover:%1:%2x%3@%7:%4:%5:%6")
                          .arg(source)
                          .arg(pixels.width())
                          .arg(pixels.height())
                          .arg(radius)
                          .arg(rightRadius)
                          .arg(contain)
                          .arg(ratio);
  QPixmap cover;
  // The cache may drop entries at any time, so a miss is ordinary and simply renders again.
  if (!QPixmapCache::find(key, &cover)) {
    cover = _renderCover(QSizeF(box.size()), ratio, hue, file ? _decodeCover(*file, pixels) : QImage(), radius,
                         rightRadius < 0 ? radius : rightRadius, contain);
    QPixmapCache::insert(key, cover);
  }
  painter.drawPixmap(box.topLeft(), cover);
}

QPixmap StudySetVisuals::_renderCover(QSizeF size, qreal ratio, int hue, const QImage& image, double left,
                                      double right, bool contain) {
  // Sized in device pixels, then told its ratio so that the drawing below works in logical units:
  // 100 × 140 at 1.5 makes 150 × 210 pixels.
  QPixmap cover((size * ratio).toSize());
  cover.setDevicePixelRatio(ratio);
  // A new pixmap's content is undefined, and the area outside the rounded corners must let the
  // background through.
  cover.fill(Qt::transparent);
  QPainter painter(&cover);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QRectF target(QPointF(0, 0), size);
  // The target shrinks to the fitted picture before the clip is set, so the rounding follows the
  // picture and not the box: 200 × 100 in a 100 × 140 box becomes 100 × 50, starting 45 down.
  if (!image.isNull() && contain) {
    const QSizeF fitted = QSizeF(image.size()).scaled(size, Qt::KeepAspectRatio);
    target = QRectF(target.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
  }
  painter.setClipPath(bookOutline(target, left, right));
  if (image.isNull()) {
    _drawDefaultCover(painter, target, hue);
  } else {
    QRectF source(QPointF(0, 0), QSizeF(image.size()));
    if (!contain) {
      // The largest centred part of the picture with the target's shape: of 373 × 280 for a 100 ×
      // 140 box, the middle 200 × 280 is drawn.
      const QSizeF visible = target.size().scaled(source.size(), Qt::KeepAspectRatio);
      source = QRectF(source.center() - QPointF(visible.width() / 2, visible.height() / 2), visible);
    }
    painter.drawImage(target, image, source);
  }
  return cover;
}

void StudySetVisuals::_drawDefaultCover(QPainter& painter, const QRectF& box, int hue) {
  // A calm colour per set, so that sets without a picture still differ.
  QLinearGradient ground(box.topLeft(), box.bottomRight());
  ground.setColorAt(0, QColor::fromHsl(hue, 150, 200));
  // The second hue wraps around the colour circle: 340 leads to 20.
  ground.setColorAt(1, QColor::fromHsl((hue + 40) % 360, 130, 150));
  painter.fillRect(box, ground);
  // A darker strip along the left, 8 wide on a cover of 100, like a book's spine.
  painter.fillRect(QRectF(box.left(), box.top(), box.width() * 0.08, box.height()), QColor(0, 0, 0, 40));
  // Taken from the shorter side, so the icon fits either shape: 38 on a 100 × 140 cover.
  const double glyph = std::min(box.width(), box.height()) * 0.38;
  HomeIcon::paint(painter, QRectF(box.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)),
                  HomeIcon::autoStories, QColor(255, 255, 255, 215));
}

double StudySetVisuals::tagLineHeight(bool compact) {
  return chipFontMetrics(compact).height() + 2 * chipMetrics(compact).vertical;
}

double StudySetVisuals::tagsWidth(const QStringList& tags, bool compact) {
  const QFontMetricsF& metrics = chipFontMetrics(compact);
  double width = 0;
  for (const QString& tag : tags) width += metrics.horizontalAdvance(tag) + 2 * chipMetrics(compact).horizontal;
  // Gaps lie only between chips, so three tags add 6. The empty list is handled apart, as it would
  // otherwise give -3.
  return tags.isEmpty() ? 0 : width + kTagGap * double(tags.size() - 1);
}

QRgb StudySetVisuals::_resolveTagColor(const QString& name) {
  const auto library = registeredController<StudyController>();
  // Without a registered controller, or for a tag it does not know, the default colour is used.
  const auto tag = library ? library->findTagDefinition(name) : std::nullopt;
  return tag ? tag->colorValue : StudyTagDefinition::defaultColorValue;
}

void StudySetVisuals::paintTags(QPainter& painter, const QRectF& box, const QStringList& tags, bool compact) {
  if (tags.isEmpty()) return;
  const auto metrics = chipMetrics(compact);
  const QFont& font = chipFont(compact);
  const QFontMetricsF& fm = chipFontMetrics(compact);
  const double height = tagLineHeight(compact);
  // Keeps the clip, font and brush set here from reaching the caller's later drawing; restore
  // below must stay paired with it.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(box);
  painter.setFont(font);
  double x = box.left();
  for (const QString& tag : tags) {
    // Chips wholly past the right edge are skipped; one that crosses it is cut by the clip.
    if (x >= box.right()) break;
    // Centred vertically in the box; the width formula must stay the same as in tagsWidth.
    const QRectF chip(x, box.top() + (box.height() - height) / 2, fm.horizontalAdvance(tag) + 2 * metrics.horizontal,
                      height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(_resolveTagColor(tag)));
    painter.drawRoundedRect(chip, height / 2, height / 2);
    painter.setPen(QColor(0x3A, 0x33, 0x1C));
    painter.drawText(chip, Qt::AlignCenter, tag);
    x = chip.right() + kTagGap;
  }
  painter.restore();
}

// Month and day are padded to two digits, as in 2024-03-05; the time is read in its own zone,
// without conversion.
QString StudySetVisuals::formatDate(const QDateTime& time) {
  const QDate date = time.date();
  return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.day(), 2, 10,
                                                                                                     QLatin1Char('0'));
}

// Adds the 24-hour time, such as 09:05, and drops the seconds.
QString StudySetVisuals::formatDateTime(const QDateTime& time) {
  return formatDate(time) + QStringLiteral(" %1:%2")
                                .arg(time.time().hour(), 2, 10, QLatin1Char('0'))
                                .arg(time.time().minute(), 2, 10, QLatin1Char('0'));
}

QString StudySetVisuals::buildRelativeDeleteText(const std::optional<QDateTime>& trashedAt, const QDateTime& now) {
  if (!trashedAt) return QStringLiteral("30 天后自动删除");
  const qint64 remaining = now.secsTo(trashedAt->addSecs(kRetentionSeconds));
  // Once the 30 days have passed, the text says that deletion is imminent instead of counting
  // below zero.
  if (remaining <= 0) return QStringLiteral("即将自动删除");
  const qint64 days = remaining / 86400;
  const qint64 hours = (remaining % 86400) / 3600;
  // Leftover whole hours count as one more day: 190,800 seconds are 2 days and 5 hours and show 3,
  // while 2 days and 40 minutes show 2.
  return QString::number(days + (hours != 0 ? 1 : 0)) + QStringLiteral(" 天后自动删除");
}
