/*
 * Saves the sync setting of a set and tells listeners, keeps the marks of pending rows that a push
 * has under way, and formats the diagnostic log lines. A setting goes through comparison, save and
 * a queued signal in that order, so an unchanged one causes neither a write nor a notice. The
 * marks live per study set in _inFlightChangeIds, where a set with no marks left has no entry. For
 * the log, a payload is reduced to chosen keys, its white space collapsed and its length cut.
 */
#include "services/sync/study_set_sync_service.h"

#include "api/models/sync_wire_reading.h"

#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace {

// Limits the detail lines only; the first line still gives the full count and distribution.
constexpr int kDiagnosedChanges = 5;
// Counted in QString characters and without the dots added after a cut.
constexpr qsizetype kPayloadSummaryLength = 500;

// Gives usage, snapshot id and shortened hash per ref, joined by a bar, or a dash when the row has
// no staged refs.
QString stagedSnapshotIds(const SyncPendingChange& change) {
  QStringList parts;
  for (const auto& ref : SyncStagedRef::listFromJson(change.stagedRefsJson)) {
    parts << QStringLiteral("%1:%2:%3").arg(ref.usage, ref.snapshotId, StudySetSyncService::_shortSha(ref.sha256));
  }
  return parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char('|'));
}

// A key the payload lacks is skipped by _payloadSummaryForLog, so the list may name keys that only
// some objects have, such as both spellings of the study set id.
QStringList summaryKeysOf(const QString& objectType) {
  QStringList keys = {"id", "studySetId", "studysetId", "filePathName", "type"};
  if (objectType == QLatin1String("StudySet")) keys << "dir" << "coverPath";
  if (objectType == QLatin1String("StudyDocument")) keys << "coverPathName";
  if (objectType == QLatin1String("TextOrPictureInfo") || objectType == QLatin1String("ReviewObject")) {
    keys << "data" << "positionType" << "layerId";
  }
  if (objectType == QLatin1String("DocCardContent")) keys << "cardId" << "extractPicture";
  if (objectType == QLatin1String("ExPage")) keys << "picturePath" << "pageNumber";
  return keys;
}

}  // namespace

// The id is captured by value because the caller's string may be gone when the queued call runs.
// Qt drops the call if this object is destroyed first.
void StudySetSyncService::_notifyStudySetStatusChanged(const QString& studySetId) {
  // Listeners run after the current step of the event loop, never inside
  // the save that notified them.
  QMetaObject::invokeMethod(
      this, [this, studySetId] { Q_EMIT studySetStatusChanged(studySetId); }, Qt::QueuedConnection);
}

QCoro::Task<void> StudySetSyncService::_saveSettingAndNotifyAsync(SyncStudySetSetting setting) {
  const auto self = shared();
  const SyncStudySetSetting stored = co_await _store.getSettingAsync(setting.studySetId);
  if (_isSameSyncSetting(stored, setting)) co_return;
  co_await _store.saveSettingAsync(setting);
  _notifyStudySetStatusChanged(setting.studySetId);
}

// Two empty values are equal and an empty one differs from any date. Instants are compared, not
// their zones: 12:00 UTC equals 14:00 at UTC+2.
bool StudySetSyncService::_sameDateTime(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
  if (!a || !b) return !a && !b;
  return a->toMSecsSinceEpoch() == b->toMSecsSinceEpoch();
}

// Decides whether _saveSettingAndNotifyAsync writes at all. A field missing from this comparison
// would not be saved when it alone changes, so a new setting field has to be added to it.
bool StudySetSyncService::_isSameSyncSetting(const SyncStudySetSetting& a, const SyncStudySetSetting& b) {
  return a.studySetId == b.studySetId && a.syncEnabled == b.syncEnabled && a.syncPaused == b.syncPaused &&
         a.cloudStudySetId == b.cloudStudySetId && _sameDateTime(a.enabledAt, b.enabledAt) &&
         _sameDateTime(a.disabledAt, b.disabledAt) && a.lastSyncStatus == b.lastSyncStatus &&
         a.lastSyncError == b.lastSyncError && a.lastSyncErrorCode == b.lastSyncErrorCode &&
         a.lastSyncErrorDetail == b.lastSyncErrorDetail;
}

void StudySetSyncService::_markPendingChangesInFlight(const QString& studySetId, const QSet<QString>& ids) {
  // Without this check operator[] would create an empty entry for the set.
  if (ids.isEmpty()) return;
  _inFlightChangeIds[studySetId].unite(ids);
}

// Takes away only the given ids, so marks set for other rows of the same set stay; ids or sets
// that are not marked are ignored.
void StudySetSyncService::_unmarkPendingChangesInFlight(const QString& studySetId, const QSet<QString>& ids) {
  const auto marked = _inFlightChangeIds.find(studySetId);
  if (marked == _inFlightChangeIds.end() || ids.isEmpty()) return;
  marked->subtract(ids);
  if (marked->isEmpty()) _inFlightChangeIds.erase(marked);
}

// The callback may be empty. Fractions are clamped, so 1.2 is reported as 1.0.
void StudySetSyncService::_reportProgress(const ProgressCallback& onProgress, const QString& stage, double fraction) {
  if (onProgress) onProgress(std::clamp(fraction, 0.0, 1.0), stage);
}

QString StudySetSyncService::_objectTypeDistribution(const std::vector<SyncPendingChange>& changes) {
  std::map<QString, qint64> counts;
  for (const auto& change : changes) ++counts[change.objectType];
  return _formatDistribution(counts);
}

// The map is sorted by key, which keeps the order stable between log lines: two ExPage and one
// StudySet give "ExPage:2|StudySet:1".
QString StudySetSyncService::_formatDistribution(const std::map<QString, qint64>& counts) {
  QStringList parts;
  for (const auto& [type, count] : counts) parts << QStringLiteral("%1:%2").arg(type).arg(count);
  return parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char('|'));
}

// A shorter text comes back whole.
QString StudySetSyncService::_shortSha(const QString& sha256) { return sha256.left(12); }

// A payload with none of the listed keys gives "{}", the same as an empty one. The text is cut
// after encoding, so a long summary is no longer valid JSON.
QString StudySetSyncService::_payloadSummaryForLog(const QString& objectType, const QString& payloadJson) {
  const tk::Json payload = _decodePayload(payloadJson);
  if (payload.empty()) return QStringLiteral("{}");
  tk::Json summary = tk::Json::object();
  for (const QString& key : summaryKeysOf(objectType)) {
    const auto it = payload.find(key.toStdString());
    if (it != payload.end()) summary[key.toStdString()] = *it;
  }
  return _compactPayloadForLog(QString::fromStdString(summary.dump()));
}

// White space is collapsed before the length is measured: a text that still has 620 characters
// then becomes its first 500 plus three dots.
QString StudySetSyncService::_compactPayloadForLog(const QString& text) {
  static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
  const QString compact = QString(text).replace(whiteSpace, QStringLiteral(" "));
  return compact.size() > kPayloadSummaryLength ? compact.left(kPayloadSummaryLength) + QStringLiteral("...") : compact;
}

void StudySetSyncService::_logPendingChangesDiag(const std::vector<SyncPendingChange>& changes, const QString& tag,
                                                 const QString& extra) {
  // Brings its own separator, so that the formats can end in the placeholder and show nothing when
  // there is no extra text.
  const QString extraPart = extra.isEmpty() ? QString() : QStringLiteral(", ") + extra;
  qDebug().noquote() << QStringLiteral("[SyncPendingDiag] time=%1 tag=%2, count=%3, distribution=%4%5")
                            .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), tag)
                            .arg(changes.size())
                            .arg(_objectTypeDistribution(changes), extraPart);
  if (changes.empty()) {
    qDebug().noquote() << QStringLiteral("[SyncPendingDiag] tag=%1, count=0%2").arg(tag, extraPart);
    return;
  }
  // Twelve changes give one line with count=12 and five detail lines.
  const auto shown = std::min<size_t>(changes.size(), kDiagnosedChanges);
  for (size_t i = 0; i < shown; ++i) {
    const SyncPendingChange& change = changes[i];
    // Each arg call fills the lowest numbers still open, so the calls must follow the numbering:
    // the first takes 1 to 6, the single ones 7 to 12, the last 13 to 15. The error, payload and
    // extra text go in last and together, so a percent sign with a digit inside them is not taken
    // for a placeholder.
    qDebug().noquote()
        << QStringLiteral("[SyncPendingDiag] tag=%1, id=%2, studySetId=%3, objectType=%4, objectId=%5, operation=%6, "
                          "baseRevision=%7, retryCount=%8, blobRefs=%9, stagedRefs=%10, stagedSnapshotIds=%11, "
                          "createdAt=%12, lastError=%13, payload=%14%15")
               .arg(tag, change.id, change.studySetId, change.objectType, change.objectId, change.operation)
               .arg(change.baseRevision)
               .arg(change.retryCount)
               .arg(change.blobRefs.size())
               .arg(SyncStagedRef::listFromJson(change.stagedRefsJson).size())
               .arg(stagedSnapshotIds(change))
               .arg(change.createdAt.toMSecsSinceEpoch())
               .arg(change.lastError.value_or(QStringLiteral("-")),
                    _payloadSummaryForLog(change.objectType, change.payloadJson), extraPart);
  }
}

// Four of the parameters are strings, so the compiler does not notice when two of them are
// swapped.
void StudySetSyncService::_logSyncBlobUpload(qint64 elapsedMs, const QString& detail, const QString& stage,
                                             const QString& status, const QString& studySetId) {
  QString line = QStringLiteral("[SyncBlobUpload] studySetId=%1, stage=%2, elapsedMs=%3, status=%4")
                     .arg(studySetId, stage)
                     .arg(elapsedMs)
                     .arg(status);
  if (!detail.isEmpty()) line += QStringLiteral(", ") + detail;
  qDebug().noquote() << line;
}

// Counts 1024 * 1024 bytes as one megabyte: 5242880 bytes in 2000 ms give "2.50". A time of zero
// or less gives a dash instead of a division by zero.
QString StudySetSyncService::_formatSpeedMbPerSecond(qint64 bytes, qint64 elapsedMs) {
  if (elapsedMs <= 0) return QStringLiteral("-");
  return QString::number(static_cast<double>(bytes) / 1024.0 / 1024.0 / (static_cast<double>(elapsedMs) / 1000.0), 'f',
                         2);
}
