/*
 * Measures the process's resident memory and the image caches, and records each measurement as a
 * "memory_snapshot" breadcrumb with the current route. log does this on request. The channel
 * handler does it for a host's memory warning: it measures, empties the image caches, measures
 * again and records the second snapshot together with the host's own values and the bytes
 * released. A process-wide flag keeps one warning from being handled inside another.
 */
#include "services/diagnostics/memory_diagnostics.h"

#include "base/app_navigator.h"
#include "services/diagnostics/crash_reporter_service.h"
#include "toolkit/channel/method_channel.h"
#include "utils/app_engine.h"
#include "utils/icon_image_cache.h"
#include "utils/image_helper.h"

#include <QFile>
#include <QPixmapCache>

#include <unistd.h>

#include <optional>

namespace {

bool gHandlingWarning = false;

// Resets the mark however the handling ends.
struct WarningMark {
  WarningMark() { gHandlingWarning = true; }
  ~WarningMark() { gHandlingWarning = false; }
};

// A value that none of the four tests accepts, such as a list or a map, gives nothing, and the
// callers then leave it out.
std::optional<tk::Json> scalarJson(const tk::ChannelValue& value) {
  if (const auto* flag = value.getIf<bool>()) return *flag;
  if (const auto integer = value.toInteger()) return *integer;
  if (const auto* real = value.getIf<double>()) return *real;
  if (const auto* text = value.getIf<QString>()) return tk::toJson(*text);
  return std::nullopt;
}

QString keyText(const tk::ChannelValue& key) {
  if (const auto* text = key.getIf<QString>()) return *text;
  if (const auto json = scalarJson(key)) return tk::json::textForm(*json);
  return {};
}

}  // namespace

qint64 MemoryDiagnostics::residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  // statm counts in pages, and its second field is the resident set: 25600 pages of 4096 bytes are
  // 104857600 bytes. A missing field reads as an empty array and so as 0, the same answer as for
  // an unreadable file.
  return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

tk::Json MemoryDiagnostics::_buildSnapshot(const tk::Json& data) {
  const ImageHelper& images = ImageHelper::instance();
  tk::Json snapshot = {{"rssBytes", residentBytes()},
                       {"toolkitImageCacheBytes", images.debugEstimatedBytes()},
                       {"toolkitImageCacheCount", images.debugImageCount()},
                       {"toolkitLiveImageCount", images.debugImageCount() + IconImageCache::count()}};
  // The caller's values win over the measured ones under the same key; data that is not an object
  // is ignored.
  if (data.is_object()) snapshot.update(data);
  return snapshot;
}

// Runs to its end before returning, so the route is the one shown at the time of the call.
tk::Json MemoryDiagnostics::_recordSnapshotAsync(const QString& label, const tk::Json& snapshot) {
  const tk::Json copy = snapshot;
  CrashReporterService::instance().recordBreadcrumb(label, QStringLiteral("memory_snapshot"),
                                                    AppNavigator::currentRouteName(), copy);
  return copy;
}

void MemoryDiagnostics::log(const QString& label, const tk::Json& data) {
  _recordSnapshotAsync(label, _buildSnapshot(data));
}

QCoro::Task<> MemoryDiagnostics::initializeAsync() {
  tk::MethodChannel(QStringLiteral("vorazo/memory_diagnostics"), AppEngine::instance().messenger())
      .setMethodCallHandler(&MemoryDiagnostics::_handlePlatformCallAsync);
  co_return;
}

tk::Json MemoryDiagnostics::_normalizePlatformSnapshot(const tk::ChannelValue& arguments) {
  tk::Json result = tk::Json::object();
  const auto* map = arguments.getIf<tk::ChannelMap>();
  if (map == nullptr) return result;
  // Keeps the host's scalar entries only; nested values are dropped rather than flattened.
  for (const auto& [key, value] : *map) {
    if (const auto json = scalarJson(value)) result[keyText(key).toStdString()] = *json;
  }
  return result;
}

// Answers true for a warning, also when one is already being handled and nothing more is done, and
// an empty value for other methods.
QCoro::Task<tk::ChannelValue> MemoryDiagnostics::_handlePlatformCallAsync(QString method, tk::ChannelValue arguments) {
  if (method != QLatin1String("memoryWarning")) co_return tk::ChannelValue();
  if (gHandlingWarning) co_return tk::ChannelValue(true);
  const WarningMark mark;
  const tk::Json host = _normalizePlatformSnapshot(arguments);
  // Has to be taken before the eviction below, as the released bytes are the difference between
  // the two snapshots.
  const tk::Json before = _buildSnapshot();
  // The decoded images are what the snapshots measure, so the difference is
  // what the warning released.
  ImageHelper::instance().evictAllImages();
  // What this frees does not show in the released bytes, which come from ImageHelper's estimate
  // alone.
  QPixmapCache::clear();
  tk::Json result = _buildSnapshot();
  const qint64 released = before["toolkitImageCacheBytes"].get<qint64>() - result["toolkitImageCacheBytes"].get<qint64>();
  // The difference is computed before the host's values are merged and stored after it, so a host
  // key of the same name can change neither. Going from 50000000 to 8000000 bytes records
  // 42000000; a cache that grew meanwhile records 0.
  result.update(host);
  result["toolkitImageCacheReleasedBytes"] = std::max<qint64>(released, 0);
  _recordSnapshotAsync(QStringLiteral("ios_memory_warning"), result);
  co_return tk::ChannelValue(true);
}
