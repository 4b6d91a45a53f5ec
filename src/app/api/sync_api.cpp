/*
 * Sends the client's sync requests to the application server and turns the answers into typed
 * results. A request method builds a JSON body or path and awaits HttpClient. The answer then has
 * to pass ensureBusinessSuccess before unwrapData takes out its data, which a record's fromJson
 * reads. File contents take another way, through StorageFormUpload. Storing a blob takes three
 * calls in order: a token for its hash and size, the upload with that token, and the commit with
 * the token's uploadSessionId. SyncApi keeps no state between calls, so device and study set are
 * passed in where a request needs them.
 */
#include "api/sync_api.h"

#include "api/http/http_client.h"
#include "api/http/storage_form_upload.h"
#include "api/models/sync_log_tail.h"
#include "api/models/sync_protocol.h"
#include "api/models/sync_wire_reading.h"
#include "toolkit/async/off_loop.h"
#include "base/stack_trace.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSyncApi, "Vorazo.SyncApi")

namespace {

// The check comes before the unwrapping because the readers are lenient: a refused answer without
// data could otherwise pass as a BlobUploadToken of empty texts instead of raising an error.
tk::Json dataOf(tk::Json answer) {
  HttpClient::ensureBusinessSuccess(answer);
  return HttpClient::unwrapData(std::move(answer));
}

// Path and body are taken by value, so the coroutine's frame owns them while the request is under
// way, whatever the caller does with its own.
QCoro::Task<tk::Json> postForDataAsync(QString path, tk::Json body) {
  co_return dataOf(co_await HttpClient::postAsync(std::move(path), std::move(body)));
}

// The GET counterpart of postForDataAsync, with the same check before the data is taken. Nothing
// is encoded here: the path must arrive with its query complete and percent-encoded.
QCoro::Task<tk::Json> getDataAsync(QString path) {
  const tk::Json answer = co_await HttpClient::getAsync(std::move(path));
  HttpClient::ensureBusinessSuccess(answer);
  co_return HttpClient::unwrapData(answer);
}

// The body every request about one study set of this device starts with.
tk::Json deviceAndStudySet(const QString& deviceId, const QString& studySetId) {
  tk::Json body = tk::Json::object();
  body["deviceId"] = tk::toJson(deviceId);
  body["studySetId"] = tk::toJson(studySetId);
  return body;
}

// Changes the body in place, so it has to run before the body is moved into a request or, in
// pushAsync, dumped to text.
void addClientVersions(tk::Json& body) {
  body["clientSyncProtocolVersion"] = sync_protocol::clientSyncProtocolVersion;
  body["clientObjectSchemaVersions"] = sync_protocol::clientObjectSchemaVersions();
}

}  // namespace

// The values are matched to the struct's fields by position, and three of the four are QStrings,
// so a changed order would still compile. Missing members become empty texts, a missing uploadUrl
// an empty QUrl; no error is raised for them.
BlobUploadToken BlobUploadToken::fromJson(const tk::Json& map) {
  using sync_wire_reading::textAt;
  return {textAt(map, "uploadSessionId"), QUrl(textAt(map, "uploadUrl")), textAt(map, "uploadToken"),
          textAt(map, "uploadObjectKey")};
}

QCoro::Task<PushSyncResult> SyncApi::pushAsync(std::vector<SyncChangePayload> changes, QString deviceId,
                                               QString studySetId) {
  // A batch of strokes is megabytes of text, each payload escaped once
  // more inside the body: encoded on the loop it would hold frames.
  QByteArray body = co_await tk::offLoop([changes = std::move(changes), deviceId, studySetId] {
    tk::Json head = deviceAndStudySet(deviceId, studySetId);
    addClientVersions(head);
    std::string text = head.dump();
    // dump() returned a closed object. Dropping its last brace lets the changes follow as raw
    // text: {"deviceId":"d"} would become {"deviceId":"d","changes":[...]}. The leading comma is
    // valid because the head has members.
    text.pop_back();
    text += ",\"changes\":[";
    for (std::size_t i = 0; i < changes.size(); ++i) {
      // A comma goes before each change but the first: two changes give [a,b], an empty batch
      // gives []. This relies on appendJsonTo adding one complete JSON value and no separator.
      if (i > 0) text += ',';
      changes[i].appendJsonTo(text);
    }
    text += "]}";
    return QByteArray::fromStdString(text);
  });
  // The body is already encoded bytes, so this goes to postEncodedAsync directly and not through
  // postForDataAsync, which takes a Json. The answer is checked by dataOf all the same.
  co_return PushSyncResult::fromJson(
      dataOf(co_await HttpClient::postEncodedAsync(QStringLiteral("/app-api/v1/sync/push"), std::move(body))));
}

// Hash, size and type are sent as given and not compared with a file here, so the caller must take
// them from the very bytes it will upload.
QCoro::Task<BlobUploadToken> SyncApi::createBlobUploadTokenAsync(QString mimeType, QString sha256, qint64 sizeBytes,
                                                                 QString studySetId) {
  tk::Json body = tk::Json::object();
  body["studySetId"] = studySetId.toStdString();
  body["sha256"] = sha256.toStdString();
  body["sizeBytes"] = sizeBytes;
  body["mimeType"] = mimeType.toStdString();
  co_return BlobUploadToken::fromJson(
      co_await postForDataAsync(QStringLiteral("/app-api/v1/sync/blob/upload-token"), std::move(body)));
}

// The storage's answer is not handed back: finishing without an exception is the sign of success.
// The application server hears of the upload from this class through commitBlobAsync. The token,
// path and type stay alive in this coroutine's frame until the upload ends.
QCoro::Task<void> SyncApi::uploadFileToQiniuAsync(BlobUploadToken token, QString filePath, QString mimeType) {
  co_await StorageFormUpload::postAsync(token.uploadUrl, {{"token", token.uploadToken}, {"key", token.uploadObjectKey}},
                                        filePath, mimeType, {});
}

QCoro::Task<SyncBlob> SyncApi::commitBlobAsync(QString uploadSessionId) {
  tk::Json body = tk::Json::object();
  body["uploadSessionId"] = uploadSessionId.toStdString();
  co_return SyncBlob::fromJson(co_await postForDataAsync(QStringLiteral("/app-api/v1/sync/blob/commit"), std::move(body)));
}

// Asks for one page and does not loop. With 1200 changes waiting and full pages of 500, a caller
// needs three calls (500, 500, 200), each with a later afterSeq.
QCoro::Task<PullSyncResult> SyncApi::pullAsync(qint64 afterSeq, QString deviceId, QString studySetId) {
  tk::Json body = deviceAndStudySet(deviceId, studySetId);
  body["afterSeq"] = afterSeq;
  body["limit"] = pullPageSize;
  addClientVersions(body);
  co_return PullSyncResult::fromJson(co_await postForDataAsync(QStringLiteral("/app-api/v1/sync/pull"), std::move(body)));
}

QCoro::Task<BootstrapStudySetResult> SyncApi::bootstrapStudySetAsync(QString deviceId, QString studySetId) {
  QElapsedTimer stopwatch;
  // Runs from before the request until the result is read, so the time logged on success includes
  // the reading on the worker.
  stopwatch.start();
  _logSyncBootstrap(studySetId, deviceId, 0, QStringLiteral("start"));
  tk::Json body = deviceAndStudySet(deviceId, studySetId);
  addClientVersions(body);
  std::exception_ptr failure;
  try {
    tk::Json data = co_await postForDataAsync(QStringLiteral("/app-api/v1/sync/bootstrap-study-set"), std::move(body));
    // A whole study set's objects: read off the event loop.
    BootstrapStudySetResult result =
        co_await tk::offLoop([data = std::move(data)] { return BootstrapStudySetResult::fromJson(data); });
    _logSyncBootstrap(studySetId, deviceId, stopwatch.elapsed(), QStringLiteral("success"),
                      QStringLiteral("objectsCount=%1, latestSeq=%2, cloudDeleted=%3")
                          .arg(result.objects.size())
                          .arg(result.latestSeq)
                          .arg(result.cloudDeleted ? QStringLiteral("true") : QStringLiteral("false")));
    co_return std::move(result);
  } catch (...) {
    // Keeps the exception itself and not a copy of its text, so the log below can describe it and
    // the caller still receives its original type.
    failure = std::current_exception();
  }
  _logSyncBootstrap(studySetId, deviceId, stopwatch.elapsed(), QStringLiteral("failure"), {}, failure);
  // Reached only with failure set, since success returns inside the try; rethrow_exception must
  // not be given a null pointer.
  std::rethrow_exception(failure);
}

void SyncApi::_logSyncBootstrap(const QString& studySetId, const QString& deviceId, qint64 elapsedMs,
                                const QString& status, const QString& extra, std::exception_ptr error) {
  const QString head = QStringLiteral("[SyncBootstrap] studySetId=%1, deviceId=%2, stage=http_request, elapsedMs=%3, status=%4")
                         .arg(studySetId, deviceId)
                         .arg(elapsedMs)
                         .arg(status);
  const QString line = withSyncLogTail(head, extra, error);
  // The presence of an error picks the level: a warning with the stack of this call, or a plain
  // info line. noquote keeps Qt from putting the line in quotes and escaping it.
  if (error) {
    qCWarning(lcSyncApi).noquote() << line << "\n" << StackTrace::current();
    return;
  }
  qCInfo(lcSyncApi).noquote() << line;
}

// Four of the five arguments are QStrings, with the set's name before its id, so a swap at the
// call would compile. The size is sent as the caller states it.
QCoro::Task<CloudStudySet> SyncApi::enableStudySetAsync(qint64 cloudSizeBytes, QString deviceId, QString deviceName,
                                                        QString studySetName, QString studySetId) {
  tk::Json body = tk::Json::object();
  body["deviceId"] = tk::toJson(deviceId);
  body["deviceName"] = tk::toJson(deviceName);
  body["deviceType"] = "windows";
  body["studySetId"] = tk::toJson(studySetId);
  body["name"] = tk::toJson(studySetName);
  body["cloudSizeBytes"] = cloudSizeBytes;
  addClientVersions(body);
  co_return CloudStudySet::fromJson(
      co_await postForDataAsync(QStringLiteral("/app-api/v1/sync/study-sets/enable"), std::move(body)));
}

// The id sits in a query, so it is percent-encoded: "a&b" travels as "a%26b" and does not start a
// second parameter.
QCoro::Task<std::vector<CloudStudySet>> SyncApi::fetchCloudStudySetsAsync(QString deviceId) {
  const tk::Json data = co_await getDataAsync(QStringLiteral("/app-api/v1/sync/study-sets?deviceId=") +
                                              QString::fromUtf8(QUrl::toPercentEncoding(deviceId)));
  co_return sync_wire_reading::objectListAt<CloudStudySet>(data, "items");
}

// Unlike enabling, pulling or pushing, this request carries no client versions, only the two ids
// and a fixed reason.
QCoro::Task<CloudStudySet> SyncApi::deleteCloudStudySetAsync(QString deviceId, QString studySetId) {
  tk::Json body = deviceAndStudySet(deviceId, studySetId);
  body["deleteReason"] = "cloud_delete";
  co_return CloudStudySet::fromJson(
      co_await postForDataAsync(QStringLiteral("/app-api/v1/sync/study-sets/delete-cloud"), std::move(body)));
}

QCoro::Task<CloudStudySet> SyncApi::pauseStudySetAsync(QString deviceId, QString studySetId) {
  co_return co_await _studySetActionAsync(QStringLiteral("/app-api/v1/sync/study-sets/pause"), deviceId, studySetId);
}

QCoro::Task<CloudStudySet> SyncApi::resumeStudySetAsync(QString deviceId, QString studySetId) {
  co_return co_await _studySetActionAsync(QStringLiteral("/app-api/v1/sync/study-sets/resume"), deviceId, studySetId);
}

QCoro::Task<CloudStudySet> SyncApi::disableDeviceAsync(QString deviceId, QString studySetId) {
  co_return co_await _studySetActionAsync(QStringLiteral("/app-api/v1/sync/study-sets/disable-device"), deviceId,
                                          studySetId);
}

// Pausing, resuming and disabling a device differ only in their path; the body is the two ids and
// the answer is the study set's new record.
QCoro::Task<CloudStudySet> SyncApi::_studySetActionAsync(QString path, QString deviceId, QString studySetId) {
  co_return CloudStudySet::fromJson(co_await postForDataAsync(std::move(path), deviceAndStudySet(deviceId, studySetId)));
}

// --- blob download addresses ---------------------------------------------------

QCoro::Task<BlobDownloadUrl> SyncApi::fetchBlobDownloadUrlAsync(QString blobId) {
  // The id has to stay one path segment: "a/b" becomes "a%2Fb". arg is applied once, so the
  // percent signs it brings in are not taken for further places.
  const QString segment = QString::fromUtf8(QUrl::toPercentEncoding(blobId));
  const tk::Json answer = co_await HttpClient::getAsync(QStringLiteral("/app-api/v1/sync/blob/%1/download-url").arg(segment));
  HttpClient::ensureBusinessSuccess(answer);
  co_return BlobDownloadUrl::fromJson(HttpClient::unwrapData(answer));
}

QCoro::Task<BlobDownloadUrlList> SyncApi::fetchBlobDownloadUrlsAsync(QStringList blobIds) {
  tk::Json ids = tk::Json::array();
  for (const auto& id : blobIds) {
    // Empty ids are dropped and duplicates kept: "a", "", "b" is sent as "a", "b". Positions in
    // the request therefore need not match blobIds. With no id left, the request still goes out
    // with an empty array.
    if (!id.isEmpty()) ids.push_back(id.toStdString());
  }
  tk::Json body = tk::Json::object();
  body["blobIds"] = std::move(ids);
  co_return BlobDownloadUrlList::fromJson(
      co_await postForDataAsync(QStringLiteral("/app-api/v1/sync/blob/download-urls"), std::move(body)));
}
