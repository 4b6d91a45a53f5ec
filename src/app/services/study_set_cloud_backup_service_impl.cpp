/*
 * Packs a study set into a package file and uploads it, or downloads such a package and imports
 * it. In both directions the public method holds a temporary folder while it awaits a private
 * coroutine that does the steps, so the files outlast their use. The package writer and reader
 * come from Makers looked up in the container during the call and get the passphrase given at
 * construction. Progress of the separate steps is placed on one scale from 0 to 1.
 */
#include "services/study_set_cloud_backup_service_impl.h"

#include "api/backup_api.h"
#include "api/http/http_client.h"
#include "api/http/plain_file_download.h"
#include "api/http/transport_error.h"
#include "import_export/export_manager.h"
#include "database/models/study_set.h"
#include "toolkit/di/container.h"
#include "utils/file_system_error.h"
#include "utils/study_set_resource_path_service.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

const QString kDownloadFailed = QStringLiteral("云备份下载失败");

// A sub-step's own fraction mapped into [start, end] of the whole call.
StudySetCloudBackupService::Progress mapped(const StudySetCloudBackupService::Progress& report, double start,
                                            double end) {
  // Captures report by copy, because the returned function is used after this call has ended. With
  // start 0 and end 0.58, a sub-step at 0.5 reports 0.29; clamping first keeps an out-of-range
  // fraction inside the band. The report must be callable, as an empty std::function throws when
  // called.
  return [report, start, end](double fraction, QString stage) {
    report(start + (end - start) * std::clamp(fraction, 0.0, 1.0), std::move(stage));
  };
}

void reportAt(const StudySetCloudBackupService::Progress& report, double fraction, const QString& stage) {
  report(std::clamp(fraction, 0.0, 1.0), stage);
}

// A folder under the system temporary directory, removed with its contents
// when the call that made it ends; a folder that cannot be removed stays.
QTemporaryDir temporaryFolder(const QString& prefix) {
  // The six X are replaced with a unique suffix, so calls running at the same time get separate
  // folders.
  QTemporaryDir folder(QDir(QDir::tempPath()).filePath(prefix + QStringLiteral("XXXXXX")));
  if (!folder.isValid()) throw FileSystemError(QStringLiteral("无法创建临时文件夹"), folder.path());
  return folder;
}

// A missing registration surfaces here as std::logic_error instead of a null dereference at the
// caller.
template <typename T>
T requireMaker() {
  const auto maker = tk::Container::instance().find<T>();
  if (!maker) throw std::logic_error("a package Maker is not registered");
  return *maker;
}

TransportError downloadFailure(const QString& url) {
  return TransportError(TransportError::Kind::unknown, QStringLiteral("GET"), url, kDownloadFailed);
}

}  // namespace

StudySetCloudBackupServiceImpl::StudySetCloudBackupServiceImpl(QString packagePassphrase, std::shared_ptr<BackupApi> api)
    : _packagePassphrase(std::move(packagePassphrase)), _api(std::move(api)) {}

void StudySetCloudBackupServiceImpl::registerMaker() {
  auto& container = tk::Container::instance();
  container.put(std::make_shared<StudySetCloudBackupService::Maker>(StudySetCloudBackupService::Maker{
                    [](const QString& passphrase) -> std::unique_ptr<StudySetCloudBackupService> {
                      // BackupApi is looked up each time a service is made, not when the Maker is
                      // registered.
                      return std::make_unique<StudySetCloudBackupServiceImpl>(
                          passphrase, tk::Container::instance().find<BackupApi>());
                    }}),
                true);
}

QCoro::Task<StudySetBackupInfo> StudySetCloudBackupServiceImpl::backupStudySetAsync(StudySet studySet,
                                                                                    Progress onProgress) {
  const QTemporaryDir folder = temporaryFolder(QStringLiteral("study_set_cloud_backup"));
  // Awaited here because folder is deleted when this coroutine ends, and the package lies in it
  // until the upload is over.
  co_return co_await _uploadAsync(std::move(studySet), folder.path(), std::move(onProgress));
}

QCoro::Task<StudySetBackupInfo> StudySetCloudBackupServiceImpl::_uploadAsync(StudySet studySet, QString folder,
                                                                             Progress onProgress) {
  // The set's name is sanitised because it becomes part of a path; the time in milliseconds tells
  // backups of one set apart.
  const QString fileName = QStringLiteral("%1-%2.qv").arg(StudySetResourcePathService::_sanitizePart(studySet.name),
                                                          QString::number(QDateTime::currentMSecsSinceEpoch()));
  const QString packagePath = QDir(folder).filePath(fileName);
  reportAt(onProgress, 0.01, QStringLiteral("正在准备云备份"));
  const auto exporter = requireMaker<ExportManager::Maker>().make(_packagePassphrase);
  co_await exporter->exportProject(mapped(onProgress, 0, 0.58), packagePath, studySet, [] { return false; });
  // Read only after the export has been awaited, because the upload token is requested with the
  // size of the finished file.
  const qint64 size = QFileInfo(packagePath).size();
  reportAt(onProgress, 0.62, QStringLiteral("正在创建上传会话"));
  const auto token = co_await _api->createUploadTokenAsync(studySet.id, studySet.name, fileName, size);
  co_await _api->uploadBackupFileAsync(
      packagePath,
      [onProgress](qint64 sent, qint64 total) {
        // Uploading fills 0.66 to 0.95: half sent gives 0.66 + 0.145 = 0.805. A total of zero or
        // less reports a fixed 0.8, which avoids dividing by zero.
        const double fraction = total > 0 ? 0.66 + 0.29 * double(sent) / double(total) : 0.8;
        reportAt(onProgress, fraction, QStringLiteral("正在上传云备份"));
      },
      token);
  reportAt(onProgress, 0.98, QStringLiteral("正在提交云备份"));
  // Reached only once the upload has been awaited without an exception; a failure before this
  // point leaves the session uncommitted.
  const StudySetBackupInfo committed = co_await _api->commitBackupAsync(token.uploadSessionId);
  reportAt(onProgress, 1.0, QStringLiteral("云备份上传完成"));
  co_return committed;
}

QCoro::Task<std::vector<StudySetBackupInfo>> StudySetCloudBackupServiceImpl::fetchBackupsByStudySetAsync(
    QString studySetId) {
  auto backups = co_await _api->fetchStudySetBackupsAsync();
  // The request takes no set id, so the filter runs here. Erasing keeps the order of the rest, and
  // a set without backups gives an empty list.
  std::erase_if(backups, [&studySetId](const StudySetBackupInfo& backup) { return backup.sourceStudySetId != studySetId; });
  co_return backups;
}

QCoro::Task<bool> StudySetCloudBackupServiceImpl::importBackupAsync(StudySetBackupInfo backup, ConflictResolver resolve,
                                                                    Progress onProgress) {
  const QString sessionId = QString::number(std::chrono::duration_cast<std::chrono::microseconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count());
  const QTemporaryDir folder = temporaryFolder(
      QStringLiteral("study_set_cloud_import_%1_").arg(StudySetResourcePathService::_sanitizePart(backup.backupId)));
  const QString inner = QDir(folder.path()).filePath(sessionId);
  if (!QDir().mkpath(inner)) throw FileSystemError(QStringLiteral("无法创建临时文件夹"), inner);
  const QString packagePath = QDir(inner).filePath(QStringLiteral("study_set_backup_%1.qv").arg(sessionId));
  try {
    // Awaiting inside the try is what brings the task's exceptions to the catch below, and it
    // keeps folder alive until the import is done.
    co_return co_await _downloadAndImportAsync(std::move(backup), packagePath, std::move(resolve), std::move(onProgress));
  } catch (const std::exception& error) {
    // Network errors are replaced by the common download failure; everything else is rethrown
    // unchanged.
    if (HttpClient::isNetworkException(error)) throw downloadFailure(packagePath);
    throw;
  }
}

QCoro::Task<bool> StudySetCloudBackupServiceImpl::_downloadAndImportAsync(StudySetBackupInfo backup,
                                                                          QString packagePath,
                                                                          ConflictResolver resolve,
                                                                          Progress onProgress) {
  reportAt(onProgress, 0.02, QStringLiteral("正在准备云备份导入"));
  reportAt(onProgress, 0.05, QStringLiteral("正在获取云备份下载地址"));
  const QUrl url((co_await _api->fetchDownloadUrlAsync(backup.backupId)).downloadUrl);
  // The package streams into the call's private folder, never into memory
  // whole; the file is complete and closed once the fetch returns.
  const int status = co_await PlainFileDownload::fetchAsync(
      url, packagePath, {}, [onProgress](qint64 received, std::optional<qint64> total) {
        // Downloading fills 0.08 to 0.34: half received gives 0.08 + 0.13 = 0.21. Without a
        // positive total it reports a fixed 0.22.
        const double fraction = total && *total > 0 ? 0.08 + 0.26 * double(received) / double(*total) : 0.22;
        reportAt(onProgress, fraction, QStringLiteral("正在下载云备份"));
      });
  // QFileInfo gives size 0 for a missing file too, so an absent or empty package stops here,
  // before the importer is made.
  if (status != 200 || QFileInfo(packagePath).size() == 0) throw downloadFailure(url.toString());
  reportAt(onProgress, 0.36, QStringLiteral("正在写入临时导入文件"));
  const auto importer = requireMaker<StudySetPackageImporter::Maker>().make(_packagePassphrase);
  StudySetPackageImporter::Options options;
  options.confirm = std::move(resolve);
  options.onProgress = mapped(onProgress, 0.34, 1.0);
  co_return co_await importer->importProject(packagePath, std::move(options));
}
