#pragma once

#include "utils/load_ordered_map.h"

#include <QCoroTask>
#include <QImage>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// One decoded picture held by the cache, at one of the six extents.
struct MindMapImageCacheEntry {
  QString key;
  QString path;
  QImage image;
  int width = 0;
  int height = 0;
  int extent = 0;
  int sourceWidth = 0;
  int sourceHeight = 0;

  qint64 bytes() const { return qint64(width) * height * 4; }
};

struct MindMapDecodedImage {
  QImage image;
  int width = 0;
  int height = 0;
  int sourceWidth = 0;
  int sourceHeight = 0;
};

// The longer side of a decode, in pixels: the smallest of 128 … 4096 that
// is not below the desired extent (128 for NaN and infinity).
int resolveMindMapImageExtent(double desired);
int clampMindMapImageExtentToSource(int sourceWidth, int sourceHeight, int extent);
// Never larger than the file, at most 6 Mi pixels and 24 MiB.
QSize resolveMindMapDecodeSize(int sourceWidth, int sourceHeight, int extent);
qint64 estimateMindMapDecodeBytes(int sourceWidth, int sourceHeight, int extent);

// The decoded pictures of the mind map's nodes under a byte budget: at
// most three decodes at once, least recently used pictures evicted when a
// new one needs room, and memory reserved for every running decode so that
// the budget holds while they run. Requesters get the stored entry or
// nothing; results of cancelled, displaced or cleared jobs are thrown away.
// Everything runs on the UI event loop; only the decode callback may work
// elsewhere. Owned by a shared_ptr: running decodes keep it alive.
class MindMapImageCache : public std::enable_shared_from_this<MindMapImageCache> {
 public:
  using Entry = std::shared_ptr<const MindMapImageCacheEntry>;
  using Decode = std::function<QCoro::Task<std::optional<MindMapDecodedImage>>(QString path, int extent)>;

  static constexpr int maxConcurrentJobs = 3;

  MindMapImageCache(Decode decode, std::function<void(const QImage&)> disposeImage, qint64 budgetBytes,
                    std::function<void(const Entry&)> onEvicted,
                    std::function<void(const Entry& old, const Entry& replacement)> onReplaced);

  // A hit becomes the most recently used.
  Entry get(const QString& key);
  Entry peek(const QString& key) const;
  // The cached entry when it serves the extent (with downgrade only an equal
  // one), else the result of a decode at that extent.
  QCoro::Task<Entry> request(qint64 estimatedBytes, QString key, bool downgrade, QString path, int extent);
  int pendingCount() const { return int(_queue.size()); }
  // Least recently used first.
  std::vector<Entry> entries() const;
  void cancelPendingJobs();
  void cancelJobsWhere(const std::function<bool(const QString&)>& test);
  void cancelJobsWhereTarget(const std::function<bool(const QString&, int)>& test);
  void invalidate(const QString& key);
  void invalidateWhere(const std::function<bool(const QString&)>& test);
  void clear();
  void dispose();

  const qint64 budgetBytes;
  qint64 cacheBytes = 0;
  qint64 reservedBytes = 0;
  int inFlight = 0;
  int peakInFlight = 0;
  qint64 peakAllocatedBytes = 0;
  int generation = 0;
  int evictionCount = 0;
  int staleResultCount = 0;
  bool disposed = false;

 private:
  struct Job;
  using JobPtr = std::shared_ptr<Job>;

  void _pumpQueue();
  bool _reserveForJob(Job& job);
  void _releaseReservation(Job& job);
  bool _evictUntilFits(qint64 needed, const std::set<QString>& protectedKeys);
  std::set<QString> _runningKeys() const;
  void _updatePeakAllocatedBytes();
  static QCoro::Task<void> _runJob(std::shared_ptr<MindMapImageCache> self, JobPtr job);
  void _storeResult(Job& job, MindMapDecodedImage result);
  void _cancelJob(const JobPtr& job);
  void _evictEntry(const Entry& entry);
  void _complete(Job& job, Entry entry);

  Decode _decode;
  std::function<void(const QImage&)> _disposeImage;
  std::function<void(const Entry&)> _onEvicted;
  std::function<void(const Entry&, const Entry&)> _onReplaced;
  LoadOrderedMap<QString, Entry> _entries;
  std::deque<JobPtr> _queue;
  std::map<QString, JobPtr> _pendingJobs;
};
