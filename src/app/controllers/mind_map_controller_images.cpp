/*
 * Decides which pictures of the current mind map are kept decoded, and how large, and hands them
 * to the nodes for painting. A refresh collects the pictures of nodes near the viewport, ranks
 * them, fits them into the cache budget and starts detached requests, which attach their results
 * when done. Nodes hold their own copy of a cached image and its key, and the cache's callbacks
 * keep both in step with the cache. A request remembers imageGeneration and the map's id from its
 * start, so a result that arrives after a clear, a reactivation or a map switch is dropped.
 */
#include "controllers/infinite_canvas_controller.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/pdf_card_controller.h"
#include "models/doc_card_with_detail.h"
#include "toolkit/async/detach.h"
#include "utils/mind_map_image_decoders.h"

#include <QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QSet>

#include <algorithm>
#include <array>

namespace {

// Both factors multiply the viewport's longer side and widen the window on all four sides. A
// viewport of 1000 by 600 prefetches up to 1000 beyond each edge and retains up to 1500. In the
// ring between the two a cached picture stays, but no new one is requested, so small pans do not
// drop and reload pictures.
constexpr double prefetchFactor = 1.0;
constexpr double retainFactor = 1.5;
// 65536 bytes: a square of 128 pixels at four bytes each, the least that a scheduled picture is
// costed at.
constexpr qint64 smallestPictureBytes = 128 * 128 * 4;
constexpr double contentMargin = 4.2333333333333325;
constexpr double downgradeFullness = 0.9;

// The raster formats the painter draws without a conversion: a greyscale
// or indexed picture would otherwise be converted on every smooth-scaled
// draw, on the loop.
QImage paintReadyImage(QImage image) {
  const QImage::Format format =
      image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  if (image.format() == format) return image;
  return std::move(image).convertToFormat(format);
}

// 1000 becomes 500, while 200 stops at 128.
int nextSmallerExtent(int extent) { return std::max(128, extent / 2); }

// Strict on all four sides: touching the window is outside it.
bool overlaps(const QRectF& a, const QRectF& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

}  // namespace

// Built on first use because weak_from_this gives an empty pointer until a shared_ptr owns the
// controller, and the callbacks would then do nothing. They hold the controller weakly, since it
// owns the cache and a strong pointer would keep both alive for good.
MindMapImageCache& MindMapControllerImpl::_mindMapImageCache() {
  if (!_imageCache) {
    const std::weak_ptr<MindMapControllerImpl> weak = weak_from_this();
    _imageCache = std::make_shared<MindMapImageCache>(
        imageDecoder, [](const QImage&) {}, _mindMapImageCacheBudgetBytes,
        [weak](const MindMapImageCache::Entry& entry) {
          if (const auto self = weak.lock()) self->_handleMindMapImageEvicted(entry);
        },
        [weak](const MindMapImageCache::Entry& old, const MindMapImageCache::Entry& made) {
          if (const auto self = weak.lock()) self->_handleMindMapImageReplaced(old, made);
        });
  }
  return *_imageCache;
}

// The version makes an edited content miss the picture cached for its former state. The null
// character cannot occur in a file path, so path and separator together form a prefix shared by
// all versions of one picture.
QString MindMapControllerImpl::_mindMapImageCacheKey(const QString& path, const DocCardContentEx& content) const {
  return path + QChar(u'\0') + QString::number(content.version.value());
}

// Looks only at names already resolved and never resolves one itself. No value means either that
// the name was not looked up yet or that it has no path.
std::optional<QString> MindMapControllerImpl::passResolvedPicturePath(const DocCardContent& content) const {
  const auto found = _picturePathsByStoredName.find(content.extractPicture);
  if (found == _picturePathsByStoredName.end()) return std::nullopt;
  return found->second;
}

// The empty entry is put in first and then filled, so a stored name is resolved once, even when it
// yields no path, until the map is cleared.
std::optional<QString> MindMapControllerImpl::_resolvePassPicturePath(const DocCardContent& content) {
  const auto [found, added] = _picturePathsByStoredName.try_emplace(content.extractPicture);
  if (added) found->second = resolveExtractPicturePath(content);
  return found->second;
}

// Forgetting the resolved paths lets a file that has appeared or moved since be found. The higher
// generation discards requests started for the previous activation. A pixel ratio below 1 counts
// as 1.
void MindMapControllerImpl::activateImageViewport(double devicePixelRatio) {
  imageViewportActive = true;
  imageDevicePixelRatio = std::max(1.0, devicePixelRatio);
  _picturePathsByStoredName.clear();
  ++imageGeneration;
  _raise(imageRefreshRevision);
}

void MindMapControllerImpl::deactivateImageViewport() {
  // Already inactive with nothing cached: returning here avoids creating a cache just to clear it,
  // and a needless repaint.
  if (!imageViewportActive && (!_imageCache || _imageCache->entries().empty())) return;
  imageViewportActive = false;
  _clearMindMapImages(QStringLiteral("viewport_hidden"));
}

void MindMapControllerImpl::_clearMindMapImages(const QString& reason) {
  ++imageGeneration;
  _nodeIdsByPicturePath.clear();
  _picturePathsByStoredName.clear();
  // Copies of a QImage share their pixels, so clearing the cache alone would not free the memory
  // while nodes still hold copies.
  for (const auto& [id, node] : _nodes) {
    node->extractImages.clear();
    node->extractImageKeys.clear();
  }
  MindMapImageCache& cache = _mindMapImageCache();
  cache.clear();
  memoryDiagnostics(QStringLiteral("mind_map.image_cache.cleared"),
                    {{"mindMapImageCacheClearReason", reason.toStdString()},
                     {"mindMapImageCacheCount", qint64(cache.entries().size())},
                     {"mindMapImageCacheBytes", cache.cacheBytes},
                     {"mindMapImageEvictionCount", cache.evictionCount},
                     {"mindMapImageStaleResultCount", cache.staleResultCount}});
  _raise(_nodeRevision);
}

void MindMapControllerImpl::invalidateExtractImage(const QString& picturePath) {
  MindMapImageCache& cache = _mindMapImageCache();
  for (const auto& [id, node] : _nodes) {
    node->extractImages.erase(picturePath);
    if (const auto key = node->extractImageKeys.find(picturePath); key != node->extractImageKeys.end()) {
      // Copied out because the erase destroys the string it is read from.
      const QString removed = key->second;
      node->extractImageKeys.erase(key);
      cache.invalidate(removed);
    }
  }
  // The separator closes the path, so invalidating "a.png" leaves "a.png2" alone. This also
  // reaches versions that no node holds at the moment.
  const QString versions = picturePath + QChar(u'\0');
  cache.invalidateWhere([&](const QString& key) { return key.startsWith(versions); });
  _raise(_nodeRevision);
  _raise(imageRefreshRevision);
}

void MindMapControllerImpl::_handleMindMapImageEvicted(const MindMapImageCache::Entry& entry) {
  for (const auto& [id, node] : _nodes) {
    const auto key = node->extractImageKeys.find(entry->path);
    const auto image = node->extractImages.find(entry->path);
    // A node gives up its picture only when both the key and the pixels are those of the evicted
    // entry; one that has moved on to a newer image keeps it. QImage's cacheKey is the same for
    // unmodified copies, so it compares pixels without reading them.
    if (key == node->extractImageKeys.end() || key->second != entry->key || image == node->extractImages.end() ||
        image->second.cacheKey() != entry->image.cacheKey())
      continue;
    node->extractImageKeys.erase(key);
    node->extractImages.erase(image);
  }
  _raise(_nodeRevision);
}

// Nodes still showing the old entry change over to the new one in place, so they are not left
// without a picture between the two sizes.
void MindMapControllerImpl::_handleMindMapImageReplaced(const MindMapImageCache::Entry& old,
                                                        const MindMapImageCache::Entry& made) {
  for (const auto& [id, node] : _nodes) {
    const auto key = node->extractImageKeys.find(old->path);
    const auto image = node->extractImages.find(old->path);
    if (key == node->extractImageKeys.end() || key->second != old->key || image == node->extractImages.end() ||
        image->second.cacheKey() != old->image.cacheKey())
      continue;
    key->second = made->key;
    image->second = made->image;
  }
}

// Compares the object as well as the id: a node that was removed and loaded again under the same
// id does not count as current.
bool MindMapControllerImpl::_isCandidateNodeCurrent(const _MindMapImageCandidate& candidate) const {
  const auto found = _nodes.find(candidate.node->id());
  return found != _nodes.end() && found->second == candidate.node && !candidate.node->isHidden();
}

void MindMapControllerImpl::_attachMindMapImage(const _MindMapImageCandidate& candidate,
                                                const MindMapImageCache::Entry& entry) {
  // An entry for another version of the picture has a different key and is refused.
  if (!entry || entry->key != candidate.key || !_isCandidateNodeCurrent(candidate)) return;
  const auto showing = _nodeIdsByPicturePath.find(candidate.path);
  if (showing == _nodeIdsByPicturePath.end()) return;
  bool changed = false;
  // Goes to each node the latest pass found showing this path, not just the candidate's own,
  // because nodes sharing a picture are merged into one candidate.
  for (const QString& id : showing->second) {
    const auto found = _nodes.find(id);
    if (found == _nodes.end() || found->second->isHidden()) continue;
    MindNode& node = *found->second;
    const auto before = node.extractImages.find(candidate.path);
    const auto beforeKey = node.extractImageKeys.find(candidate.path);
    // Each pass attaches every picture in view again: most are attached.
    if (before != node.extractImages.end() && before->second.cacheKey() == entry->image.cacheKey() &&
        beforeKey != node.extractImageKeys.end() && beforeKey->second == entry->key)
      continue;
    // A changed key alone is stored without a repaint, since the pixels on screen stay the same.
    changed = changed || before == node.extractImages.end() || before->second.cacheKey() != entry->image.cacheKey();
    node.extractImageKeys[candidate.path] = entry->key;
    node.extractImages[candidate.path] = entry->image;
  }
  if (changed) _raise(_nodeRevision);
}

// Before the first decode the source size is unknown, so a square at four bytes per pixel is
// assumed, capped at 24 MiB: an extent of 512 costs 1048576 bytes. Once an entry exists its source
// size gives the estimate.
qint64 MindMapControllerImpl::_estimateCandidateBytesForEntry(const MindMapImageCache::Entry& entry, int extent) {
  if (!entry) return std::min<qint64>(qint64(extent) * extent * 4, 25165824);
  return estimateMindMapDecodeBytes(entry->sourceWidth, entry->sourceHeight, extent);
}

// Replacing a cached picture by a smaller one costs a decode and sharpness, so it needs the
// caller's permission or a cache that is nearly full. With a budget of 100 MB that starts at 90
// MB, counting reserved bytes as well as cached ones.
bool MindMapControllerImpl::_isDowngradePermitted(const MindMapImageCache::Entry& entry, int target,
                                                  bool allowDowngrade) {
  if (!entry || target >= entry->extent || _mindMapImageCacheBudgetBytes < 1) return false;
  const MindMapImageCache& cache = _mindMapImageCache();
  return allowDowngrade ||
         double(cache.cacheBytes + cache.reservedBytes) >= downgradeFullness * double(_mindMapImageCacheBudgetBytes);
}

QCoro::Task<void> MindMapControllerImpl::refreshVisibleImagesAsync(bool allowDowngrade) {
  if (!imageViewportActive) co_return;
  // Keeps the controller alive across the wait below, and is handed on to the requests for the
  // same reason.
  const auto self = shared_from_this();
  co_await initAsync();
  const auto viewport = viewPortCanvasRect();
  // Checked again because the viewport can be hidden, the map changed or the controller closed
  // during the wait. Nothing is awaited after this, so the rest of the pass runs without
  // suspending.
  if (!imageViewportActive || !viewport || !currentMindmap || _closed) co_return;
  const QString mindMapId = currentMindmap->id;
  const qint64 generation = imageGeneration;
  const double scale = InfiniteCanvasController::zoomOf(transformationController.value());
  const double longer = std::max(viewport->width(), viewport->height());
  const QRectF prefetch = viewport->adjusted(-longer * prefetchFactor, -longer * prefetchFactor,
                                             longer * prefetchFactor, longer * prefetchFactor);
  const QRectF retain = viewport->adjusted(-longer * retainFactor, -longer * retainFactor, longer * retainFactor,
                                           longer * retainFactor);
  const auto cards = _cards();
  QSet<QString> retained;
  std::vector<_MindMapImageCandidate> candidates;
  QHash<QString, std::size_t> byKey;
  _nodeIdsByPicturePath.clear();
  for (const auto& [id, node] : _nodes) {
    // The cheap test first: most nodes of a large map lie outside.
    const QRectF cardRect = node->cardRect();
    if (!overlaps(cardRect, retain) || node->isHidden()) continue;
    const auto card = cards->cardMap().find(node->cardId());
    if (card == cards->cardMap().end()) continue;
    const bool visible = overlaps(cardRect, *viewport);
    const auto& contents = card->second->contents;
    // Contents without a measured height are passed over, as their size on the canvas is not
    // known.
    for (std::size_t i = 0; i < contents.size() && i < node->contentHeights.size(); ++i) {
      const DocCardContent& content = contents[i]->content;
      if (content.type != EPickType::rectangleExtract || content.extractPicture.trimmed().isEmpty()) continue;
      const auto path = _resolvePassPicturePath(content);
      if (!path) continue;
      std::vector<QString>& showing = _nodeIdsByPicturePath[*path];
      // The contents of one node are handled together, so if its id is already listed it is the
      // last one, and comparing with that is enough to prevent duplicates.
      if (showing.empty() || showing.back() != id) showing.push_back(id);
      const QString key = _mindMapImageCacheKey(*path, *contents[i]);
      // Recorded before the prefetch test, so that a picture in the outer ring survives the
      // invalidation below although it is not requested.
      retained.insert(key);
      if (!overlaps(cardRect, prefetch)) continue;
      // The larger of the inner width and the content height, each at least 1, turned into device
      // pixels: a side of 200 at zoom 1.5 and pixel ratio 2 asks for 600.
      const double side = std::max(std::max(node->width() - 2 * node->borderWidth - contentMargin, 1.0),
                                   std::max(node->contentHeights[i] - contentMargin, 1.0));
      int extent = resolveMindMapImageExtent(side * scale * imageDevicePixelRatio);
      if (!visible) extent = nextSmallerExtent(extent);
      const QPointF d = cardRect.center() - viewport->center();
      // The squared distance from the viewport's centre sorts just as the distance would, without
      // a square root.
      _MindMapImageCandidate made{node, *path, key, extent, visible, d.x() * d.x() + d.y() * d.y()};
      const auto seen = byKey.find(key);
      if (seen == byKey.end()) {
        byKey[key] = candidates.size();
        candidates.push_back(std::move(made));
        continue;
      }
      // The same picture in several nodes is requested once, at the rank of its best placed node
      // and the largest extent needed. If a visible node wants 256 and one outside wants 512, the
      // candidate is visible at 512.
      _MindMapImageCandidate& kept = candidates[*seen];
      const int larger = std::max(kept.extent, made.extent);
      if ((made.visible && !kept.visible) || (made.visible == kept.visible && made.distance < kept.distance))
        kept = made;
      // Has to follow the assignment above, which overwrites the extent too.
      kept.extent = larger;
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    if (a.visible != b.visible) return a.visible;
    return a.distance < b.distance;
  });
  MindMapImageCache& cache = _mindMapImageCache();
  // Every wanted picture is first costed at 128 pixels, then grown in
  // order while the budget lasts.
  qint64 total = 0;
  std::vector<_MindMapImageCandidate> scheduled;
  for (const auto& candidate : candidates) {
    // The first candidate is taken even if the budget is below its cost, so the most important
    // picture is still shown. A budget of 200000 bytes admits three at 65536 each.
    if (!scheduled.empty() && total + smallestPictureBytes > _mindMapImageCacheBudgetBytes) continue;
    scheduled.push_back(candidate);
    total += smallestPictureBytes;
  }
  std::vector<int> targets;
  std::vector<bool> downgrades;
  for (const auto& candidate : scheduled) {
    const auto entry = cache.peek(candidate.key);
    // With a cached entry the source size is known, and the target is limited to what the source
    // can give.
    int target = entry ? std::min(candidate.extent, clampMindMapImageExtentToSource(entry->sourceWidth,
                                                                                    entry->sourceHeight, candidate.extent))
                       : candidate.extent;
    const bool downgrade = _isDowngradePermitted(entry, target, allowDowngrade);
    // Without permission to shrink, the cached size stays the target and is costed as such.
    if (entry && target < entry->extent && !downgrade) target = entry->extent;
    // The minimum is already in the total, so only the excess is added: 512 pixels of unknown
    // source add 1048576 - 65536 = 983040 bytes.
    const qint64 extra = _estimateCandidateBytesForEntry(entry, target) - smallestPictureBytes;
    if (extra <= 0 || total + extra <= _mindMapImageCacheBudgetBytes) {
      total += std::max<qint64>(extra, 0);
    } else {
      // Already paid for in the total, so a later and cheaper picture can still grow.
      target = 128;
    }
    targets.push_back(target);
    downgrades.push_back(downgrade);
  }
  QHash<QString, int> scheduledExtents;
  for (std::size_t i = 0; i < scheduled.size(); ++i) scheduledExtents[scheduled[i].key] = targets[i];
  cache.cancelJobsWhere([&](const QString& key) { return !scheduledExtents.contains(key) && !retained.contains(key); });
  cache.cancelJobsWhereTarget([&](const QString& key, int extent) {
    const auto found = scheduledExtents.find(key);
    return found != scheduledExtents.end() && *found != extent;
  });
  cache.cancelPendingJobs();
  // Runs before the requests below, so pictures that left the retain window are not competing with
  // them for the budget.
  cache.invalidateWhere([&](const QString& key) { return !retained.contains(key); });
  imageRequestCount += qint64(scheduled.size());
  memoryDiagnostics(QStringLiteral("mind_map.image_viewport.refresh"),
                    {{"mindMapImageCandidateCount", qint64(candidates.size())},
                     {"mindMapImageScheduledCandidateCount", qint64(scheduled.size())},
                     {"mindMapImageCacheCount", qint64(cache.entries().size())},
                     {"mindMapImageCacheBytes", cache.cacheBytes},
                     {"mindMapImageReservedBytes", cache.reservedBytes},
                     {"mindMapImageAllocatedBytes", cache.cacheBytes + cache.reservedBytes},
                     {"mindMapImageCacheBudgetBytes", _mindMapImageCacheBudgetBytes},
                     {"mindMapImagePending", cache.pendingCount()},
                     {"mindMapImageInFlight", cache.inFlight},
                     {"mindMapImagePeakInFlight", cache.peakInFlight},
                     {"mindMapImagePeakAllocatedBytes", cache.peakAllocatedBytes}});
  for (std::size_t i = 0; i < scheduled.size(); ++i) {
    // Checked before each picture, so the pass stops once the viewport is hidden, the images are
    // cleared or another map is current.
    if (!imageViewportActive || imageGeneration != generation || !currentMindmap || currentMindmap->id != mindMapId)
      break;
    const auto& candidate = scheduled[i];
    const int target = targets[i];
    // A cached picture is shown at once, even at the wrong size. A request follows only for a
    // larger one, or for a smaller one where shrinking was permitted.
    if (const auto entry = cache.get(candidate.key)) {
      _attachMindMapImage(candidate, entry);
      if (entry->extent == target || (target < entry->extent && !downgrades[i])) continue;
    }
    // A picture not cached yet is first decoded at 128, so that something shows soon. The real
    // target travels along as the desired extent and leads to a further pass.
    const int requested = !cache.peek(candidate.key) && target > 128 ? 128 : target;
    _MindMapImageCandidate asked = candidate;
    asked.extent = requested;
    tk::detach(_requestMindMapImageAsync(self, asked, target, generation, mindMapId, downgrades[i]),
               QStringLiteral("loading a mind-map picture"));
  }
}

QCoro::Task<void> MindMapControllerImpl::_requestMindMapImageAsync(std::shared_ptr<MindMapControllerImpl> self,
                                                                   _MindMapImageCandidate candidate, int desiredExtent,
                                                                   qint64 generation, QString mindMapId,
                                                                   bool downgrade) {
  MindMapImageCache& cache = self->_mindMapImageCache();
  const qint64 estimate = _estimateCandidateBytesForEntry(cache.peek(candidate.key), candidate.extent);
  const auto entry = co_await cache.request(estimate, candidate.key, downgrade, candidate.path, candidate.extent);
  // The wait may have outlasted the state the request was made for, so a late result is not
  // attached to a node that is gone or hidden, or to another map.
  if (!entry || !self->imageViewportActive || self->imageGeneration != generation || !self->currentMindmap ||
      self->currentMindmap->id != mindMapId || !self->_isCandidateNodeCurrent(candidate))
    co_return;
  // Fetched again by key, so that what gets attached is what the cache holds now; if it holds
  // nothing, there is nothing to show.
  const auto current = self->_mindMapImageCache().get(candidate.key);
  if (!current) co_return;
  self->_attachMindMapImage(candidate, current);
  // The 128-pixel stage ends here by asking for another pass, which then knows the source size and
  // no longer aims beyond it.
  if (current->extent < desiredExtent) self->_raise(self->imageRefreshRevision);
}

// Off the UI thread: the file's size is read first, then it is decoded
// straight at the decode size.
QCoro::Task<std::optional<MindMapDecodedImage>> MindMapControllerImpl::_decodeMindMapImageAsync(QString path,
                                                                                               int extent) {
  // Path and extent are captured by value, because the work runs on another thread and must not
  // depend on the coroutine's variables.
  co_return co_await MindMapImageDecoders::run([path, extent]() -> std::optional<MindMapDecodedImage> {
    QImageReader reader(path);
    const QSize source = reader.size();
    if (!source.isValid()) {
      qDebug().noquote() << QStringLiteral("脑图摘录图解码失败: ") + reader.errorString();
      return std::nullopt;
    }
    // Must be set before the read, which then scales while loading instead of returning the
    // full-size picture.
    reader.setScaledSize(resolveMindMapDecodeSize(source.width(), source.height(), extent));
    QImage image = reader.read();
    if (image.isNull()) {
      qDebug().noquote() << QStringLiteral("脑图摘录图解码失败: ") + reader.errorString();
      return std::nullopt;
    }
    image = paintReadyImage(std::move(image));
    // The width and height are those of the decoded image; the source size is kept beside them for
    // later estimates and limits.
    return MindMapDecodedImage{.image = image, .width = image.width(), .height = image.height(),
                               .sourceWidth = source.width(), .sourceHeight = source.height()};
  });
}
