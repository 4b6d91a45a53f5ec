/*
 * Serves pictures by key and decodes the ones it lacks. request returns a stored entry, joins the
 * key's pending job or queues a new one; _pumpQueue reserves memory and starts jobs; _runJob
 * awaits the decode, stores or discards the result, completes the job's future and pumps again.
 * The budget is measured against cacheBytes plus reservedBytes, so code that adds or removes an
 * entry or a reservation must keep these in step. _pendingJobs has one job per key, but a
 * displaced job may still be decoding outside it.
 */
#include "utils/mind_map_image_cache.h"

#include "toolkit/async/detach.h"

#include <QCoroFuture>
#include <QPromise>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<int, 6> extents{128, 256, 512, 1024, 2048, 4096};
constexpr double maxDecodePixels = 6291456;
constexpr qint64 maxDecodeBytes = 25165824;

}  // namespace

int resolveMindMapImageExtent(double desired) {
  if (!std::isfinite(desired)) return extents.front();
  for (const int extent : extents) {
    if (extent >= desired) return extent;
  }
  return extents.back();
}

// A small source needs no large step: 300 x 200 asked for at 2048 gives 512.
int clampMindMapImageExtentToSource(int sourceWidth, int sourceHeight, int extent) {
  return std::min(extent, resolveMindMapImageExtent(std::max(sourceWidth, sourceHeight)));
}

QSize resolveMindMapDecodeSize(int sourceWidth, int sourceHeight, int extent) {
  const qint64 w0 = sourceWidth;
  const qint64 h0 = sourceHeight;
  if (w0 < 1 || h0 < 1) return {1, 1};
  double s = std::clamp(double(extent) / double(std::max(w0, h0)), 0.0, 1.0);
  const double pixels = double(w0) * double(h0) * s * s;
  // Pixels grow with the square of the scale, hence the root: 4096 x 4096 at extent 4096 is scaled
  // by about 0.612 to 2508 x 2508.
  if (pixels > maxDecodePixels) s *= std::sqrt(std::clamp(maxDecodePixels / pixels, 0.0, 1.0));
  // Flooring can reach 0 on a thin source, such as 5000 x 3 at extent 128, so a side is held at 1
  // or more.
  qint64 w = std::clamp<qint64>(qint64(std::floor(double(w0) * s)), 1, w0);
  qint64 h = std::clamp<qint64>(qint64(std::floor(double(h0) * s)), 1, h0);
  // Takes one pixel at a time off the longer side and derives the other from the source's
  // proportions, which keeps the shape.
  while (w * h * 4 > maxDecodeBytes && w > 1 && h > 1) {
    if (w < h) {
      --h;
      w = std::clamp<qint64>(w0 * h / h0, 1, w0);
    } else {
      --w;
      h = std::clamp<qint64>(h0 * w / w0, 1, h0);
    }
  }
  return {int(w), int(h)};
}

qint64 estimateMindMapDecodeBytes(int sourceWidth, int sourceHeight, int extent) {
  const QSize size = resolveMindMapDecodeSize(sourceWidth, sourceHeight, extent);
  return qint64(size.width()) * size.height() * 4;
}

// One decode, whose future all its requesters share. A job cancelled while running is completed
// only when its decode returns, so cancelled and completed are kept apart.
struct MindMapImageCache::Job {
  QString key;
  QString path;
  int extent = 0;
  qint64 estimatedBytes = 1;
  int generation = 0;
  std::shared_ptr<QPromise<Entry>> completion = std::make_shared<QPromise<Entry>>();
  QFuture<Entry> future;
  bool completed = false;
  bool running = false;
  bool cancelled = false;
  qint64 reservedBytes = 0;
};

MindMapImageCache::MindMapImageCache(Decode decode, std::function<void(const QImage&)> disposeImage,
                                     qint64 budgetBytes, std::function<void(const Entry&)> onEvicted,
                                     std::function<void(const Entry&, const Entry&)> onReplaced)
    : budgetBytes(budgetBytes),
      _decode(std::move(decode)),
      _disposeImage(std::move(disposeImage)),
      _onEvicted(std::move(onEvicted)),
      _onReplaced(std::move(onReplaced)) {}

MindMapImageCache::Entry MindMapImageCache::get(const QString& key) {
  const auto found = _entries.find(key);
  if (found == _entries.end()) return nullptr;
  Entry entry = found->second;
  // Assigning to a held key would keep its place; erasing first moves the entry to the end, away
  // from eviction, which starts at the front.
  _entries.erase(key);
  _entries[key] = entry;
  return entry;
}

// Leaves the order alone, so internal lookups do not make a picture count as recently used.
MindMapImageCache::Entry MindMapImageCache::peek(const QString& key) const {
  const auto found = _entries.find(key);
  return found == _entries.end() ? nullptr : found->second;
}

std::vector<MindMapImageCache::Entry> MindMapImageCache::entries() const {
  std::vector<Entry> all;
  for (const auto& [key, entry] : _entries) all.push_back(entry);
  return all;
}

QCoro::Task<MindMapImageCache::Entry> MindMapImageCache::request(qint64 estimatedBytes, QString key, bool downgrade,
                                                                 QString path, int extent) {
  if (disposed) co_return Entry();
  const auto self = shared_from_this();
  const Entry entry = get(key);
  const auto pending = _pendingJobs.find(key);
  JobPtr job = pending == _pendingJobs.end() ? nullptr : pending->second;
  if (job && !job->cancelled && job->extent != extent) {
    // A running decode at another extent is joined when nothing is stored for the key, or when it
    // is larger than asked and downgrade is off, so the result's extent can differ from the
    // request. Otherwise it gives way: with 256 stored and 1024 decoding, a request for 2048
    // cancels the 1024 job and queues its own.
    if (job->running && (!entry || (extent < job->extent && !downgrade))) {
      const QFuture<Entry> future = job->future;
      co_return co_await future;
    }
    _cancelJob(job);
    job.reset();
  }
  if (entry && (entry->extent == extent || (!downgrade && extent < entry->extent))) co_return entry;
  if (job && !job->cancelled) {
    const QFuture<Entry> future = job->future;
    co_return co_await future;
  }
  auto made = std::make_shared<Job>();
  made->key = key;
  made->path = path;
  made->extent = extent;
  // An estimate above the budget could not be reserved even with an empty cache and would hold up
  // the front of the queue.
  made->estimatedBytes = std::clamp<qint64>(estimatedBytes, 1, std::max<qint64>(budgetBytes, 1));
  made->generation = generation;
  made->completion->start();
  made->future = made->completion->future();
  // This may displace a cancelled job that is still decoding; _runJob notices that by comparing
  // pointers.
  _pendingJobs[key] = made;
  _queue.push_back(made);
  const QFuture<Entry> future = made->future;
  _pumpQueue();
  co_return co_await future;
}

void MindMapImageCache::_pumpQueue() {
  while (!disposed && inFlight < maxConcurrentJobs && !_queue.empty()) {
    JobPtr job = _queue.front();
    _queue.pop_front();
    if (job->cancelled) continue;
    if (!_reserveForJob(*job)) {
      // The job returns to the front and pumping stops, so smaller jobs behind it do not overtake.
      // A decode that ends pumps again.
      _queue.push_front(job);
      return;
    }
    // Counted before the coroutine starts, because a decode that does not suspend runs _runJob to
    // its end, including the decrement and a nested pump, within the call below.
    job->running = true;
    ++inFlight;
    peakInFlight = std::max(peakInFlight, inFlight);
    tk::detach(_runJob(shared_from_this(), job), QStringLiteral("decoding a mind-map picture"));
  }
}

std::set<QString> MindMapImageCache::_runningKeys() const {
  std::set<QString> keys;
  for (const auto& [key, job] : _pendingJobs) {
    if (job->running) keys.insert(key);
  }
  return keys;
}

bool MindMapImageCache::_reserveForJob(Job& job) {
  // The job's own key is spared too, so its old picture stays available until the new one is
  // stored.
  std::set<QString> protectedKeys = _runningKeys();
  protectedKeys.insert(job.key);
  if (!_evictUntilFits(job.estimatedBytes, protectedKeys)) return false;
  job.reservedBytes = job.estimatedBytes;
  reservedBytes += job.reservedBytes;
  _updatePeakAllocatedBytes();
  return true;
}

// Zeroing the job's share lets _runJob call this again after _storeResult without subtracting
// twice.
void MindMapImageCache::_releaseReservation(Job& job) {
  reservedBytes -= job.reservedBytes;
  job.reservedBytes = 0;
}

bool MindMapImageCache::_evictUntilFits(qint64 needed, const std::set<QString>& protectedKeys) {
  // With a budget of 100, 70 cached, 20 reserved and 30 needed, at least 20 must go. When only
  // protected entries are left this gives up, and what was evicted by then stays evicted.
  while (cacheBytes + reservedBytes + needed > budgetBytes) {
    const auto victim = std::find_if(_entries.begin(), _entries.end(),
                                     [&](const auto& each) { return !protectedKeys.contains(each.first); });
    if (victim == _entries.end()) return false;
    // The entry leaves the map and the count before the callbacks run, so they see the cache
    // without it.
    const Entry entry = victim->second;
    _entries.erase(entry->key);
    cacheBytes -= entry->bytes();
    _evictEntry(entry);
  }
  return true;
}

void MindMapImageCache::_updatePeakAllocatedBytes() {
  peakAllocatedBytes = std::max(peakAllocatedBytes, cacheBytes + reservedBytes);
}

// Only counts and calls back; callers take the entry out of _entries and correct cacheBytes
// themselves.
void MindMapImageCache::_evictEntry(const Entry& entry) {
  ++evictionCount;
  if (_onEvicted) _onEvicted(entry);
  if (_disposeImage) _disposeImage(entry->image);
}

void MindMapImageCache::_complete(Job& job, Entry entry) {
  if (job.completed) return;
  job.completed = true;
  job.completion->addResult(std::move(entry));
  job.completion->finish();
}

// Started without being awaited: the job's future carries its result.
QCoro::Task<void> MindMapImageCache::_runJob(std::shared_ptr<MindMapImageCache> self, JobPtr job) {
  std::optional<MindMapDecodedImage> result;
  std::exception_ptr failure;
  try {
    result = co_await self->_decode(job->path, job->extent);
  } catch (...) {
    failure = std::current_exception();
  }
  // During the await the job may have been cancelled or the cache cleared. The pointer is compared
  // as well, since the key may by now belong to a newer job.
  const auto current = self->_pendingJobs.find(job->key);
  const bool stale = self->disposed || job->cancelled || self->generation != job->generation ||
                     current == self->_pendingJobs.end() || current->second != job;
  if (!result) {
    self->_complete(*job, nullptr);
  } else if (stale || qint64(result->width) * result->height * 4 > self->budgetBytes) {
    ++self->staleResultCount;
    if (self->_disposeImage) self->_disposeImage(result->image);
    self->_complete(*job, nullptr);
  } else {
    self->_storeResult(*job, std::move(*result));
  }
  // The memory, the key and the slot are given back before pumping, so that the next job can use
  // them.
  self->_releaseReservation(*job);
  if (const auto again = self->_pendingJobs.find(job->key); again != self->_pendingJobs.end() && again->second == job)
    self->_pendingJobs.erase(again);
  --self->inFlight;
  self->_pumpQueue();
  // Rethrown last, so a failed decode still completes its future and frees its slot.
  if (failure) std::rethrow_exception(failure);
}

void MindMapImageCache::_storeResult(Job& job, MindMapDecodedImage result) {
  auto entry = std::make_shared<MindMapImageCacheEntry>(MindMapImageCacheEntry{
      .key = job.key,
      .path = job.path,
      .image = std::move(result.image),
      .width = result.width,
      .height = result.height,
      .extent = job.extent,
      .sourceWidth = result.sourceWidth,
      .sourceHeight = result.sourceHeight});
  // A decode may exceed its estimate: 1000 bytes on a reservation of 800 need room for 200 more.
  // If that cannot be found, the old picture stays and the new one is dropped.
  const qint64 extra = entry->bytes() - job.reservedBytes;
  if (extra >= 1) {
    std::set<QString> protectedKeys = _runningKeys();
    protectedKeys.insert(job.key);
    if (!_evictUntilFits(extra, protectedKeys)) {
      ++staleResultCount;
      if (_disposeImage) _disposeImage(entry->image);
      _complete(job, nullptr);
      return;
    }
  }
  // Released before the entry is counted, or the same memory would weigh twice in the peak.
  _releaseReservation(job);
  if (const Entry old = peek(job.key)) {
    _entries.erase(job.key);
    cacheBytes -= old->bytes();
    // onReplaced runs first, while the old image has not yet been handed to the dispose callback.
    // A replacement also counts as an eviction.
    if (_onReplaced) _onReplaced(old, entry);
    _evictEntry(old);
  }
  _entries[job.key] = entry;
  cacheBytes += entry->bytes();
  _updatePeakAllocatedBytes();
  _complete(job, entry);
}

void MindMapImageCache::_cancelJob(const JobPtr& job) {
  job->cancelled = true;
  // A running decode is only marked; _runJob discards its result and returns its reservation. A
  // waiting job is removed here and its requesters get nothing at once.
  if (job->running) return;
  std::erase(_queue, job);
  if (const auto found = _pendingJobs.find(job->key); found != _pendingJobs.end() && found->second == job)
    _pendingJobs.erase(found);
  _complete(*job, nullptr);
}

void MindMapImageCache::cancelPendingJobs() {
  // _cancelJob erases from the queue, so the loop walks a copy.
  const std::vector<JobPtr> waiting(_queue.begin(), _queue.end());
  for (const auto& job : waiting) _cancelJob(job);
}

void MindMapImageCache::cancelJobsWhere(const std::function<bool(const QString&)>& test) {
  std::vector<JobPtr> matching;
  for (const auto& [key, job] : _pendingJobs) {
    if (test(key)) matching.push_back(job);
  }
  for (const auto& job : matching) _cancelJob(job);
}

void MindMapImageCache::cancelJobsWhereTarget(const std::function<bool(const QString&, int)>& test) {
  std::vector<JobPtr> matching;
  for (const auto& [key, job] : _pendingJobs) {
    // Running decodes are spared here, unlike in cancelJobsWhere.
    if (!job->running && test(key, job->extent)) matching.push_back(job);
  }
  for (const auto& job : matching) _cancelJob(job);
}

void MindMapImageCache::invalidate(const QString& key) {
  // The copy keeps the job alive while _cancelJob erases the map's own pointer.
  if (const auto job = _pendingJobs.find(key); job != _pendingJobs.end()) _cancelJob(JobPtr(job->second));
  if (const Entry entry = peek(key)) {
    _entries.erase(key);
    cacheBytes -= entry->bytes();
    _evictEntry(entry);
  }
}

void MindMapImageCache::invalidateWhere(const std::function<bool(const QString&)>& test) {
  // Keys are gathered first because invalidate changes both maps; the set handles a key found in
  // both once.
  std::set<QString> keys;
  for (const auto& [key, entry] : _entries) {
    if (test(key)) keys.insert(key);
  }
  for (const auto& [key, job] : _pendingJobs) {
    if (test(key)) keys.insert(key);
  }
  for (const QString& key : keys) invalidate(key);
}

void MindMapImageCache::clear() {
  ++generation;
  for (const JobPtr& job : std::vector<JobPtr>(_queue.begin(), _queue.end())) {
    job->cancelled = true;
    if (const auto found = _pendingJobs.find(job->key); found != _pendingJobs.end() && found->second == job)
      _pendingJobs.erase(found);
    _complete(*job, nullptr);
  }
  _queue.clear();
  // The jobs left here are running. They keep their reservations until their decodes return, which
  // is why reservedBytes is not reset.
  for (const auto& [key, job] : _pendingJobs) job->cancelled = true;
  const std::vector<Entry> all = entries();
  _entries = LoadOrderedMap<QString, Entry>();
  for (const Entry& entry : all) _evictEntry(entry);
  cacheBytes = 0;
}

void MindMapImageCache::dispose() {
  if (disposed) return;
  // Set before clearing, so that a request or pump made from a callback starts nothing new.
  disposed = true;
  clear();
}
