#include "utils/pdf_ex_image_cache.h"

#include "folira/widgets/resolve_screen_image_decode_size.h"
#include "toolkit/async/detach.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPromise>
#include <QDebug>
#include <QImageReader>
#include <QtConcurrent>

#include <cmath>

namespace {

qint64 bytesOf(QSize size) { return static_cast<qint64>(size.width()) * size.height() * 4; }

QImage decodeWithReader(const QString& path, std::optional<QSize> requested) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize source = reader.size();
  if (source.isValid()) {
    const auto target = requested ? resolveScreenImageDecodeSize(source.height(), source.width(), requested->width(),
                                                                 requested->height())
                                  : resolveScreenImageDecodeSize(source.height(), source.width());
    if (target) reader.setScaledSize(*target);
  }
  QImage image = reader.read();
  if (image.isNull()) throw std::runtime_error(reader.errorString().toStdString());
  return image;
}

}  // namespace

PdfExImageCache& PdfExImageCache::instance() {
  static PdfExImageCache cache;
  return cache;
}

PdfExImageCache::PdfExImageCache(Decoder decoder) : _decoder(decoder ? std::move(decoder) : decodeWithReader) {
  _downsampleTimer.setSingleShot(true);
  _downsampleTimer.setInterval(downsampleDelayMs);
  QObject::connect(&_downsampleTimer, &QTimer::timeout, [this] { _downsample(); });
}

QSize PdfExImageCache::quantizeSize(QSizeF size) {
  const double longest = std::max(size.width(), size.height());
  const double factor = std::ceil(longest / 64) * 64 / longest;
  return {static_cast<int>(std::round(size.width() * factor)), static_cast<int>(std::round(size.height() * factor))};
}

bool PdfExImageCache::isSizeBelow(QSize a, QSize b) {
  return b.width() > a.width() + 1 || b.height() > a.height() + 1;
}

std::optional<QSize> PdfExImageCache::_requestedSize(const QString& path) const {
  std::optional<QSize> result;
  for (const auto& [owner, sizes] : _requestedSizes) {
    const auto found = sizes.find(path);
    if (found == sizes.end()) continue;
    result = result ? result->expandedTo(found->second) : found->second;
  }
  return result;
}

bool PdfExImageCache::_isVisible(const QString& path) const {
  return std::any_of(_visiblePaths.begin(), _visiblePaths.end(),
                     [&](const auto& entry) { return entry.second.contains(path); });
}

std::optional<QSize> PdfExImageCache::decodedSize(const QString& path) const {
  const auto found = _decodedSizes.find(path);
  return found == _decodedSizes.end() ? std::nullopt : std::optional(found->second);
}

qint64 PdfExImageCache::debugEstimatedBytes() const {
  qint64 bytes = 0;
  for (const auto& [path, image] : _images) bytes += bytesOf(image->size());
  return bytes;
}

std::shared_ptr<const QImage> PdfExImageCache::getImage(const QString& path, bool load, bool allowDownsample,
                                                        Callback loadedCallback) {
  std::shared_ptr<const QImage> cached;
  if (auto* entry = _images.touch(path)) cached = *entry;
  const std::optional<QSize> requested = _requestedSize(path);
  const std::optional<QSize> decoded = decodedSize(path);
  const auto target = _targetSizes.find(path);
  if (cached && requested && target != _targetSizes.end() && target->second == *requested) return cached;
  std::optional<QSize> effective = requested;
  if (const auto limit = _sourceLimitedSizes.find(path); effective && limit != _sourceLimitedSizes.end())
    effective = effective->boundedTo(limit->second);
  const bool stale = cached && effective &&
                     (!decoded || isSizeBelow(*decoded, *effective) || (allowDownsample && isSizeBelow(*effective, *decoded)));
  if (load && (!cached || stale)) {
    if (loadedCallback) _loadedCallbacks[path].push_back(std::move(loadedCallback));
    if (!_loading.contains(path)) {
      if (requested) _targetSizes[path] = *requested;
      _loading.insert(path);
      tk::detach(_loadAsync(path, requested), QStringLiteral("loading a picture"));
    }
  }
  return cached;
}

QCoro::Task<std::shared_ptr<const QImage>> PdfExImageCache::loadImageAsync(QString path) {
  if (auto cached = getImage(path, true)) co_return cached;
  if (!_loading.contains(path)) co_return std::shared_ptr<const QImage>();
  QPromise<void> settled;
  QFuture<void> done = settled.future();
  settled.start();
  _settledCallbacks[path].push_back([promise = std::make_shared<QPromise<void>>(std::move(settled))] { promise->finish(); });
  const std::weak_ptr<bool> alive = _alive;
  co_await done;
  if (!alive.lock()) co_return std::shared_ptr<const QImage>();
  co_return getImage(path, false);
}

void PdfExImageCache::_settle(const QString& path) {
  const auto waiting = _settledCallbacks.find(path);
  if (waiting == _settledCallbacks.end()) return;
  const std::vector<Callback> callbacks = std::move(waiting->second);
  _settledCallbacks.erase(waiting);
  for (const Callback& callback : callbacks) callback();
}

QCoro::Task<void> PdfExImageCache::_loadAsync(QString path, std::optional<QSize> requested) {
  const std::weak_ptr<bool> alive = _alive;
  // Failures are told in words from the worker: an exception crossing
  // threads loses its message.
  const Decoder decoder = _decoder;
  auto [image, error] = co_await QtConcurrent::run([decoder, path, requested]() -> std::pair<QImage, QString> {
    try {
      return {decoder(path, requested), QString()};
    } catch (const std::exception& failure) {
      return {QImage(), QString::fromUtf8(failure.what())};
    }
  });
  if (!alive.lock()) co_return;
  if (image.isNull()) {
    _targetSizes.erase(path);
    qWarning().noquote() << QStringLiteral("PdfExImageCache 加载图片失败: ") + path + QStringLiteral(", error: ") +
                                (error.isEmpty() ? QStringLiteral("empty image") : error);
    _loading.erase(path);
    _loadedCallbacks.erase(path);
    _settle(path);
    co_return;
  }
  _complete(path, requested, std::move(image));
  _settle(path);
}

void PdfExImageCache::_complete(const QString& path, std::optional<QSize> requested, QImage image) {
  const QSize size = image.size();
  const auto* present = _images.find(path);
  const bool unchanged = present && (*present)->size() == size;
  _decodedSizes[path] = size;
  if (requested && isSizeBelow(size, *requested)) _sourceLimitedSizes[path] = size;
  if (!unchanged) {
    if (present) _estimatedBytes -= bytesOf((*present)->size());
    _images.assign(path, std::make_shared<const QImage>(std::move(image)));
    _estimatedBytes += bytesOf(size);
    _trimToBudget();
    if (_images.find(path)) {
      auto callbacks = std::move(_loadedCallbacks[path]);
      _loadedCallbacks.erase(path);
      for (const Callback& callback : callbacks) callback();
      for (const auto& [owner, paths] : _visiblePaths)
        if (paths.contains(path))
          if (const auto callback = _ownerCallbacks.find(owner); callback != _ownerCallbacks.end() && callback->second)
            callback->second();
    }
  }
  _loading.erase(path);
  _loadedCallbacks.erase(path);
  if (!unchanged && _isVisible(path)) getImage(path, true, _downsampleArmed);
}

void PdfExImageCache::updateVisibleImages(Owner owner, const std::map<QString, QSizeF>& sizes, Callback ownerCallback) {
  std::map<QString, QSize> normalised;
  for (const auto& [path, size] : sizes) {
    const bool usable = !path.isEmpty() && std::isfinite(size.width()) && std::isfinite(size.height()) &&
                        size.width() > 0 && size.height() > 0;
    if (usable) normalised[path] = quantizeSize(size);
  }
  const auto previous = _requestedSizes.find(owner);
  const bool changed = previous == _requestedSizes.end() || previous->second != normalised;
  _requestedSizes[owner] = normalised;
  _ownerCallbacks[owner] = std::move(ownerCallback);
  std::set<QString> paths;
  for (const auto& [path, size] : sizes)
    if (!path.isEmpty()) paths.insert(path);
  updateVisiblePaths(owner, paths);
  for (const auto& [path, size] : normalised) getImage(path, true);
  if (changed) _scheduleDownsample();
}

void PdfExImageCache::updateVisiblePaths(Owner owner, const std::set<QString>& paths) {
  std::set<QString> kept;
  for (const QString& path : paths)
    if (!path.isEmpty()) kept.insert(path);
  const auto present = _visiblePaths.find(owner);
  if (present != _visiblePaths.end() && present->second == kept) return;
  _visiblePaths[owner] = std::move(kept);
  _scheduleTrim();
}

void PdfExImageCache::clearVisiblePaths(Owner owner) {
  _ownerCallbacks.erase(owner);
  if (_requestedSizes.erase(owner)) _scheduleDownsample();
  if (_visiblePaths.erase(owner)) _scheduleTrim();
}

void PdfExImageCache::_scheduleDownsample() {
  _downsampleArmed = false;
  _downsampleTimer.stop();
  if (!_requestedSizes.empty()) _downsampleTimer.start();
}

void PdfExImageCache::_downsample() {
  _downsampleArmed = true;
  std::vector<QString> shown;
  for (const auto& [path, image] : _images)
    if (_isVisible(path)) shown.push_back(path);
  for (const QString& path : shown) getImage(path, true, true);
}

void PdfExImageCache::_scheduleTrim() {
  if (_trimScheduled) return;
  _trimScheduled = true;
  const std::weak_ptr<bool> alive = _alive;
  QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
    if (!alive.lock()) return;
    _trimScheduled = false;
    _trimToBudget();
  });
}

void PdfExImageCache::_trimToBudget() {
  while (_estimatedBytes > maxBytes) {
    const auto victim = std::find_if(_images.begin(), _images.end(), [&](const auto& entry) { return !_isVisible(entry.first); });
    if (victim == _images.end()) return;
    _evict(QString(victim->first));
  }
}

void PdfExImageCache::_evict(const QString& path) {
  if (const auto* image = _images.find(path)) _estimatedBytes -= bytesOf((*image)->size());
  _images.erase(path);
  _decodedSizes.erase(path);
  _sourceLimitedSizes.erase(path);
  _targetSizes.erase(path);
}

qint64 PdfExImageCache::releaseNonVisibleImagesForMemoryPressure() {
  std::vector<QString> hidden;
  for (const auto& [path, image] : _images)
    if (!_isVisible(path)) hidden.push_back(path);
  const qint64 before = _estimatedBytes;
  for (const QString& path : hidden) _evict(path);
  return before - _estimatedBytes;
}
