#include "pages/home/study_set_visuals.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QUuid>

#include <cmath>

#include "pages/home/home_icon.h"
#include "toolkit/storage/stored_path.h"

namespace {

constexpr qint64 kRetentionSeconds = 30LL * 24 * 60 * 60;
constexpr double kTagGap = 3;

struct ChipMetrics {
  int fontSize;
  double horizontal;
  double vertical;
};

ChipMetrics chipMetrics(bool compact) { return compact ? ChipMetrics{9, 6, 1} : ChipMetrics{11, 8, 2}; }

QFont chipFont(bool compact) {
  QFont font;
  font.setPixelSize(chipMetrics(compact).fontSize);
  return font;
}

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
  const QString folder = studySetsDirectory + QLatin1Char('/') + studySet.id;
  // The library keeps its managed covers as absolute paths inside the folder.
  const auto stored = QFileInfo(*studySet.coverPath).isAbsolute()
                          ? tk::StoredPath::toStored(folder, *studySet.coverPath)
                          : std::optional(*studySet.coverPath);
  if (!stored) return std::nullopt;
  auto file = tk::StoredPath::resolve(folder, *stored);
  if (!file || !QFileInfo(*file).isFile()) return std::nullopt;
  return file;
}

std::optional<int> StudySetVisuals::_decodeDimension(double size) {
  if (!std::isfinite(size) || size <= 0) return std::nullopt;
  return int(std::ceil(2 * size));
}

QPixmap StudySetVisuals::_coverPixmap(const QString& file, QSize pixels) {
  const QFileInfo info(file);
  const QString key = QStringLiteral("study-cover:%1:%2x%3:%4")
                          .arg(file)
                          .arg(pixels.width())
                          .arg(pixels.height())
                          .arg(info.lastModified().toMSecsSinceEpoch());
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  QImageReader reader(file);
  reader.setAutoTransform(true);
  const QSize original = reader.size();
  // Decoded only as large as the box needs, keeping the picture's shape.
  if (original.isValid()) reader.setScaledSize(original.scaled(pixels, Qt::KeepAspectRatioByExpanding));
  const QImage image = reader.read();
  if (image.isNull()) return {};
  pixmap = QPixmap::fromImage(image);
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

void StudySetVisuals::paintCover(QPainter& painter, const QRectF& box, const StudySet& studySet,
                                 const std::optional<QString>& file, double radius, double rightRadius,
                                 bool contain) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPixmap pixmap;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  const auto w = _decodeDimension(box.width() * ratio / 2), h = _decodeDimension(box.height() * ratio / 2);
  if (file && w && h) pixmap = _coverPixmap(*file, QSize(*w, *h));
  QRectF target = box;
  if (!pixmap.isNull() && contain) {
    const QSizeF fitted = QSizeF(pixmap.size()).scaled(box.size(), Qt::KeepAspectRatio);
    target = QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
  }
  painter.setClipPath(bookOutline(target, radius, rightRadius < 0 ? radius : rightRadius));
  if (pixmap.isNull()) {
    _paintDefaultCover(painter, target, studySet);
  } else {
    QRectF source(QPointF(0, 0), QSizeF(pixmap.size()));
    if (!contain) {
      const QSizeF visible = target.size().scaled(source.size(), Qt::KeepAspectRatio);
      source = QRectF(source.center() - QPointF(visible.width() / 2, visible.height() / 2), visible);
    }
    painter.drawPixmap(target, pixmap, source);
  }
  painter.restore();
}

void StudySetVisuals::_paintDefaultCover(QPainter& painter, const QRectF& box, const StudySet& studySet) {
  // A calm colour per set, so that sets without a picture still differ.
  const int hue = int(qHash(studySet.id) % 360);
  QLinearGradient ground(box.topLeft(), box.bottomRight());
  ground.setColorAt(0, QColor::fromHsl(hue, 150, 200));
  ground.setColorAt(1, QColor::fromHsl((hue + 40) % 360, 130, 150));
  painter.fillRect(box, ground);
  painter.fillRect(QRectF(box.left(), box.top(), box.width() * 0.08, box.height()), QColor(0, 0, 0, 40));
  const double glyph = std::min(box.width(), box.height()) * 0.38;
  HomeIcon::paint(painter, QRectF(box.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)),
                  HomeIcon::autoStories, QColor(255, 255, 255, 215));
}

double StudySetVisuals::tagLineHeight(bool compact) {
  const auto metrics = chipMetrics(compact);
  return QFontMetricsF(chipFont(compact)).height() + 2 * metrics.vertical;
}

double StudySetVisuals::tagsWidth(const QStringList& tags, bool compact) {
  const QFontMetricsF metrics(chipFont(compact));
  double width = 0;
  for (const QString& tag : tags) width += metrics.horizontalAdvance(tag) + 2 * chipMetrics(compact).horizontal;
  return tags.isEmpty() ? 0 : width + kTagGap * double(tags.size() - 1);
}

void StudySetVisuals::paintTags(QPainter& painter, const QRectF& box, const QStringList& tags, bool compact) {
  if (tags.isEmpty()) return;
  const auto metrics = chipMetrics(compact);
  const QFont font = chipFont(compact);
  const QFontMetricsF fm(font);
  const double height = tagLineHeight(compact);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(box);
  painter.setFont(font);
  double x = box.left();
  for (const QString& tag : tags) {
    if (x >= box.right()) break;
    const QRectF chip(x, box.top() + (box.height() - height) / 2, fm.horizontalAdvance(tag) + 2 * metrics.horizontal,
                      height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(defaultTagColor));
    painter.drawRoundedRect(chip, height / 2, height / 2);
    painter.setPen(QColor(0x3A, 0x33, 0x1C));
    painter.drawText(chip, Qt::AlignCenter, tag);
    x = chip.right() + kTagGap;
  }
  painter.restore();
}

QString StudySetVisuals::formatDate(const QDateTime& time) {
  const QDate date = time.date();
  return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.day(), 2, 10,
                                                                                                     QLatin1Char('0'));
}

QString StudySetVisuals::formatDateTime(const QDateTime& time) {
  return formatDate(time) + QStringLiteral(" %1:%2")
                                .arg(time.time().hour(), 2, 10, QLatin1Char('0'))
                                .arg(time.time().minute(), 2, 10, QLatin1Char('0'));
}

QString StudySetVisuals::buildRelativeDeleteText(const std::optional<QDateTime>& trashedAt, const QDateTime& now) {
  if (!trashedAt) return QStringLiteral("30 天后自动删除");
  const qint64 remaining = now.secsTo(trashedAt->addSecs(kRetentionSeconds));
  if (remaining <= 0) return QStringLiteral("即将自动删除");
  const qint64 days = remaining / 86400;
  const qint64 hours = (remaining % 86400) / 3600;
  return QString::number(days + (hours != 0 ? 1 : 0)) + QStringLiteral(" 天后自动删除");
}
