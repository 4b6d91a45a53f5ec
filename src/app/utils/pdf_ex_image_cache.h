#pragma once

#include "folira/drawpath/insertion_ordered_map.h"

#include <QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

// The decoded pictures of text-and-picture objects, shared by every surface
// that shows them. Each surface (an owner, compared by address) registers
// the paths it shows with their display sizes in device pixels; pictures
// are decoded at that size, re-decoded at once when a view needs more and
// 500 ms after the sizes settled when it needs less. The images shown by
// some owner are never evicted; the others go least recently used first
// once the estimate (width × height × 4 per image) passes the budget.
class PdfExImageCache {
 public:
  using Owner = const void*;
  using Callback = std::function<void()>;
  // Reads and decodes a file at the size, or at its own size for none; a
  // null image fails. Runs off the UI thread.
  using Decoder = std::function<QImage(const QString& path, std::optional<QSize> requested)>;

  static constexpr qint64 maxBytes = 0x4000000;
  static constexpr int downsampleDelayMs = 500;

  static PdfExImageCache& instance();
  // Decodes with QImageReader by default.
  explicit PdfExImageCache(Decoder decoder = {});
  PdfExImageCache(const PdfExImageCache&) = delete;
  PdfExImageCache& operator=(const PdfExImageCache&) = delete;

  // What is cached now (perhaps at another size); with load a load or a
  // sharper decode starts when needed, and loadedCallback runs once when it
  // brought a new image.
  std::shared_ptr<const QImage> getImage(const QString& path, bool load, bool allowDownsample = false,
                                         Callback loadedCallback = {});
  // What is cached now, else the image once a load ended; none when it
  // failed.
  QCoro::Task<std::shared_ptr<const QImage>> loadImageAsync(QString path);
  void updateVisibleImages(Owner owner, const std::map<QString, QSizeF>& sizes, Callback ownerCallback);
  void updateVisiblePaths(Owner owner, const std::set<QString>& paths);
  void clearVisiblePaths(Owner owner);
  // Evicts every image no owner shows; the bytes released.
  qint64 releaseNonVisibleImagesForMemoryPressure();

  qint64 debugEstimatedBytes() const;
  int imageCount() const { return static_cast<int>(_images.size()); }
  std::optional<QSize> decodedSize(const QString& path) const;
  bool isLoading(const QString& path) const { return _loading.contains(path); }

  // The longest side rounded up to a multiple of 64, aspect kept.
  static QSize quantizeSize(QSizeF size);
  // b is more than one pixel wider or taller than a.
  static bool isSizeBelow(QSize a, QSize b);

 private:
  std::optional<QSize> _requestedSize(const QString& path) const;
  bool _isVisible(const QString& path) const;
  QCoro::Task<void> _loadAsync(QString path, std::optional<QSize> requested);
  void _complete(const QString& path, std::optional<QSize> requested, QImage image);
  void _settle(const QString& path);
  void _scheduleDownsample();
  void _downsample();
  void _scheduleTrim();
  void _trimToBudget();
  void _evict(const QString& path);

  Decoder _decoder;
  InsertionOrderedMap<QString, std::shared_ptr<const QImage>> _images;
  std::map<QString, std::vector<Callback>> _loadedCallbacks;
  // Told when a load ends, whether it brought an image or failed.
  std::map<QString, std::vector<Callback>> _settledCallbacks;
  std::map<Owner, std::set<QString>> _visiblePaths;
  std::map<Owner, std::map<QString, QSize>> _requestedSizes;
  std::map<Owner, Callback> _ownerCallbacks;
  std::map<QString, QSize> _decodedSizes;
  std::map<QString, QSize> _targetSizes;
  std::map<QString, QSize> _sourceLimitedSizes;
  QTimer _downsampleTimer;
  bool _downsampleArmed = false;
  bool _trimScheduled = false;
  qint64 _estimatedBytes = 0;
  std::set<QString> _loading;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
