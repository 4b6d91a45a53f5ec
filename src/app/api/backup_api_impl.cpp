/*
 * Carries out the backup calls as HTTP requests below one base path, and passes their answers
 * through a shared check before parsing them. The package itself takes another way: it is posted
 * as a form to the address in an upload token. An upload therefore needs createUploadTokenAsync
 * first and commitBackupAsync after it.
 */
#include "api/backup_api_impl.h"

#include "api/http/http_client.h"
#include "api/http/storage_form_upload.h"

#include <QUrl>

namespace {

const QString kBackups = QStringLiteral("/app-api/v1/backups/study-sets");

// Checks before unwrapping, so a failed envelope raises and its content is never parsed as a
// backup.
tk::Json dataOf(const tk::Json& answer) {
  HttpClient::ensureBusinessSuccess(answer);
  return HttpClient::unwrapData(answer);
}

// The id as one path segment, whatever characters it holds.
QString backupPath(const QString& backupId, const QString& tail = {}) {
  // The id "a/b" with the tail "/download-url" ends in "/a%2Fb/download-url". The tail is appended
  // unencoded, so it must bring its own slash.
  return kBackups + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(backupId)) + tail;
}

}  // namespace

QCoro::Task<std::vector<StudySetBackupInfo>> BackupApiImpl::fetchStudySetBackupsAsync() {
  const tk::Json data = dataOf(co_await HttpClient::getAsync(kBackups));
  std::vector<StudySetBackupInfo> backups;
  // Data that is no object gets the end iterator, and the next line then returns an empty list.
  // Elements of the list that are no objects are skipped.
  const auto items = data.is_object() ? data.find("items") : data.end();
  if (!data.is_object() || items == data.end() || !items->is_array()) co_return backups;
  for (const tk::Json& item : *items) {
    if (item.is_object()) backups.push_back(StudySetBackupInfo::fromJson(item));
  }
  co_return backups;
}

QCoro::Task<StudySetBackupUploadToken> BackupApiImpl::createUploadTokenAsync(QString studySetId,
                                                                             QString studySetName,
                                                                             QString fileName, qint64 sizeBytes) {
  tk::Json body = tk::Json::object();
  body["studySetId"] = studySetId.toStdString();
  body["studySetName"] = studySetName.toStdString();
  body["fileName"] = fileName.toStdString();
  body["sizeBytes"] = sizeBytes;
  body["mimeType"] = "application/octet-stream";
  co_return StudySetBackupUploadToken::fromJson(
      dataOf(co_await HttpClient::postAsync(kBackups + QStringLiteral("/upload-token"), std::move(body))));
}

QCoro::Task<> BackupApiImpl::uploadBackupFileAsync(QString filePath, SendProgress onSendProgress,
                                                   StudySetBackupUploadToken token) {
  // The address, token and object key all come from the token argument, so nothing from kBackups
  // is used here.
  co_await StorageFormUpload::postAsync(QUrl(token.uploadUrl), {{"token", token.uploadToken}, {"key", token.uploadObjectKey}},
                                        filePath, QStringLiteral("application/octet-stream"), std::move(onSendProgress));
}

QCoro::Task<StudySetBackupInfo> BackupApiImpl::commitBackupAsync(QString uploadSessionId) {
  tk::Json body = tk::Json::object();
  body["uploadSessionId"] = uploadSessionId.toStdString();
  co_return StudySetBackupInfo::fromJson(
      dataOf(co_await HttpClient::postAsync(kBackups + QStringLiteral("/commit"), std::move(body))));
}

QCoro::Task<StudySetBackupDownloadUrl> BackupApiImpl::fetchDownloadUrlAsync(QString backupId) {
  co_return StudySetBackupDownloadUrl::fromJson(
      dataOf(co_await HttpClient::getAsync(backupPath(backupId, QStringLiteral("/download-url")))));
}

QCoro::Task<> BackupApiImpl::deleteBackupAsync(QString backupId) {
  // Called for its check alone: an unsuccessful envelope raises, and the data is dropped.
  dataOf(co_await HttpClient::deleteAsync(backupPath(backupId)));
}
