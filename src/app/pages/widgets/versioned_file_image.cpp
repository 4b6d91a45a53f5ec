/*
 * Shows a picture decoded from the shared byte cache and starts a load after each source change. A
 * cached picture appears at once; the load runs as a detached coroutine that takes its own path
 * and version and checks, on return, that the widget still exists and still wants that source. The
 * decoded image decides both the height asked of the layout and what is painted.
 */
#include "pages/widgets/versioned_file_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "pages/widgets/versioned_file_bytes_cache.h"
#include "toolkit/async/detach.h"

VersionedFileImage::VersionedFileImage(QString path, qint64 version, QWidget* parent)
    : QWidget(parent), _path(std::move(path)), _version(version) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  show(VersionedFileBytesCache::shared().getCached(_path, _version));
  _refreshImageBytes();
}

QString VersionedFileImage::_cacheKey() const { return VersionedFileBytesCache::cacheKey(_path, _version); }

void VersionedFileImage::setSource(QString path, qint64 version) {
  if (path == _path && version == _version) return;
  // Has to be worked out before _path is overwritten.
  const bool pathChanged = path != _path;
  _path = std::move(path);
  _version = version;
  const auto cached = VersionedFileBytesCache::shared().getCached(_path, _version);
  // Only a new version of the same file keeps the old picture meanwhile.
  if (cached || pathChanged) show(cached);
  _refreshImageBytes();
}

void VersionedFileImage::show(const std::optional<QByteArray>& bytes) {
  QImage decoded;
  if (bytes && !bytes->isEmpty()) decoded.loadFromData(*bytes);
  _image = decoded;
  // A new picture changes heightForWidth, so the layout has to ask again.
  updateGeometry();
  update();
}

void VersionedFileImage::_refreshImageBytes() {
  // Set before the load starts, because a cached file can finish it before _loadAsync returns, and
  // the flag would then stay true.
  _loading = true;
  tk::detach(_loadAsync(_path, _version), QStringLiteral("an image file"));
}

QCoro::Task<void> VersionedFileImage::_loadAsync(QString path, qint64 version) {
  QPointer<VersionedFileImage> self(this);
  const QString key = VersionedFileBytesCache::cacheKey(path, version);
  const auto bytes = co_await VersionedFileBytesCache::shared().loadAsync(path, version);
  // A load for a source that has been replaced since is dropped.
  if (!self || _cacheKey() != key) co_return;
  _loading = false;
  show(bytes);
}

QString VersionedFileImage::placeholderText() const {
  if (hasPicture() || _loading) return {};
  // Also reached when the file has bytes that do not decode as an image.
  return QStringLiteral("图片丢失！");
}

int VersionedFileImage::heightForWidth(int width) const {
  if (_image.isNull()) return 48;
  // An 800 by 600 picture in a width of 240 is 180 high.
  return int(double(width) * _image.height() / std::max(1, _image.width()));
}

QSize VersionedFileImage::sizeHint() const { return {240, heightForWidth(240)}; }

void VersionedFileImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (_image.isNull()) {
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(rect(), Qt::AlignCenter, placeholderText());
    return;
  }
  const QRectF target(0, 0, width(), heightForWidth(width()));
  QPainterPath clip;
  clip.addRoundedRect(target, 8, 8);
  painter.setClipPath(clip);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, _image);
}
