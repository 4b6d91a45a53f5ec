/*
 * Turns a package file into a study set in the local library. The order is fixed: unpack into a
 * temporary work folder, check manifest and checksum, decrypt and validate the database text,
 * settle a conflict with a set of the same id, copy the documents into a staging folder, write the
 * rows in one transaction, and move the folder into place. The resolved target carries the id,
 * name, staging folder and its lock between these steps. Its committed flag decides after a
 * failure whether the staged files are deleted or kept for the next start.
 */
#include "import_export/import_manager.h"

#include <QCoroTimer>
#include <QDebug>
#include <QDirIterator>
#include <QFileInfo>
#include <QUuid>

#include <filesystem>

#include "api/http/account_session_provider.h"
#include "controllers/study_controller.h"
#include "import_export/content_schema_migrator.h"
#include "import_export/encryption_utils.h"
#include "import_export/import_work_folder.h"
#include "import_export/md5_utils.h"
#include "import_export/study_set_package_tables.h"
#include "import_export/study_set_staging_folder.h"
#include "services/files/file_operations.h"
#include "services/study_set_resource_migration_service.h"
#include "services/sync/sync_local_store.h"
#include "toolkit/archive/zip_file_archive.h"
#include "toolkit/async/off_loop.h"
#include "toolkit/di/container.h"
#include "toolkit/storage/stored_path.h"
#include "base/app_paths.h"
#include "utils/file_system_error.h"
#include "base/format_error.h"
#include "base/stack_trace.h"
#include "base/user_notice.h"

namespace {

// The manifest is read into memory whole, so its size is capped at 16 MiB first.
constexpr qint64 kMaxManifestBytes = 16 * 1024 * 1024;
const QString kDamagedPackage = QStringLiteral("文件完整性校验失败！文件可能已损坏。");

QString newStudySetId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Expects backslashes already turned into slashes, so a name starting with a backslash is caught
// by the first test. The second catches drive forms such as "C:/x", and also "C:x", which has no
// slash after the colon.
bool isAbsoluteEntryName(const QString& name) {
  return name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':'));
}

// Where an archive entry goes below the root, the root itself for a name
// such as "./", or nothing for a name that leaves it.
std::optional<QString> entryTarget(const QString& root, const QString& storedName) {
  const QString name = QString(storedName).replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (isAbsoluteEntryName(name)) return std::nullopt;
  // cleanPath resolves the ".." parts before the test. With root "/tmp/w", the name "a/../../w2/x"
  // becomes "/tmp/w2/x"; the slash added to the prefix is what keeps this sibling folder from
  // matching. The root must itself be clean, or valid names would fail the comparison.
  const QString target = QDir::cleanPath(root + QLatin1Char('/') + name);
  if (target != root && !target.startsWith(root + QLatin1Char('/'))) return std::nullopt;
  return target;
}

// Works on the sizes the archive declares, before the entry is extracted. The caller passes the
// same totalBytes for the whole archive, so the limit applies to the sum and not to a single
// entry.
void checkArchiveLimits(const tk::ZipFileArchive::Entry& entry, qint64& totalBytes) {
  if (entry.isSpecial) throw FormatError(QStringLiteral("导入包包含不支持的文件类型: ") + entry.name);
  // Sizes no data could have are a damaged directory, not a bomb.
  if (!entry.sizesArePossible()) throw FormatError(kDamagedPackage);
  totalBytes += entry.size;
  if (totalBytes > ImportManager::maxExtractedBytes) throw FormatError(QStringLiteral("导入包解压后过大"));
  // The ratio is tested only for entries larger than the extraction buffer, so a small, very
  // repetitive file is not refused. A compressed size of 0 counts as 1 to avoid dividing by zero.
  // The division drops the remainder: 1000 bytes from 3 give 333.
  const bool large = entry.size > ImportManager::extractionBufferBytes;
  if (large && entry.size / std::max<qint64>(entry.compressedSize, 1) > ImportManager::maxCompressionRatio) {
    throw FormatError(QStringLiteral("导入包压缩比异常: ") + entry.name);
  }
}

// What libzip finds wrong with the archive reaches the user as a damaged
// package; its own words go to the log.
template <typename Work>
auto unlessDamaged(Work work) {
  // Only ZipError is translated; other exceptions, such as a FormatError from a limit check, pass
  // through with their own text.
  try {
    return work();
  } catch (const tk::ZipError& error) {
    qWarning().noquote() << QStringLiteral("导入包无法读取：") + QString::fromUtf8(error.what());
    throw FormatError(kDamagedPackage);
  }
}

QByteArray readSmallFile(const QString& path, qint64 maxBytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("无法读取文件"), path);
  if (file.size() > maxBytes) throw FormatError(QStringLiteral("导入清单过大"));
  return file.readAll();
}

// canonicalFilePath resolves links but is empty for a path that does not exist. If either side is
// missing, the cleaned absolute paths are compared as text instead.
bool samePath(const QString& a, const QString& b) {
  const QString canonicalA = QFileInfo(a).canonicalFilePath();
  const QString canonicalB = QFileInfo(b).canonicalFilePath();
  if (!canonicalA.isEmpty() && !canonicalB.isEmpty()) return canonicalA == canonicalB;
  return QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath());
}

// True in both directions: also when the folder lies inside the path. "/s/a" and "/s/a/b" match in
// either order, while "/s/a" and "/s/ab" do not. The caller needs this because deleting a parent
// would take the child with it.
bool isInsideOrEqual(const QString& path, const QString& folder) {
  const QString cleanPath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QString cleanFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  return cleanPath == cleanFolder || cleanPath.startsWith(cleanFolder + QLatin1Char('/')) ||
         cleanFolder.startsWith(cleanPath + QLatin1Char('/'));
}

}  // namespace

ImportManager::ImportManager(QString packagePassphrase)
    : _packagePassphrase(std::move(packagePassphrase)),
      _studyController(tk::Container::instance().find<StudyController>()) {}

void ImportManager::_reportProgress(const Options& options, double fraction, const QString& stage) {
  if (options.onProgress) options.onProgress(std::clamp(fraction, 0.0, 1.0), stage);
}

double ImportManager::_mapProgress(double start, double end, double fraction) {
  return start + (end - start) * std::clamp(fraction, 0.0, 1.0);
}

std::optional<QString> ImportManager::_insideWorkFolder(const QString& workFolder, const QString& relative) {
  return tk::StoredPath::resolve(workFolder, relative);
}

// Returns true only for a finished import. A cancel and a failed step both give false; the failure
// is reported here and not rethrown, while a cancel shows no message.
QCoro::Task<bool> ImportManager::importProject(QString packageFile, Options options) {
  // Keeps the importer alive while this coroutine is suspended, even if the caller drops its
  // pointer.
  const auto self = shared_from_this();
  // The work folder goes with this frame, however the import ends.
  const auto workFolder = co_await ImportWorkFolder::createAsync();
  // Filled by _importSteps through a reference. It lives in this frame so that the clean-up can
  // still see the target after the steps have thrown, and so that the staging lock stays held
  // until then.
  std::optional<_ResolvedImportTarget> target;
  std::exception_ptr failure;
  bool imported = false;
  try {
    imported = co_await _importSteps(packageFile, workFolder->path(), options, target);
  } catch (...) {
    // C++ allows no co_await inside a catch handler, so the exception is kept and dealt with
    // below.
    failure = std::current_exception();
  }
  if (!failure) co_return imported;
  // Without a target the steps failed before a staging folder was handed over, so there is nothing
  // to remove.
  if (target) co_await _cleanupAfterFailureAsync(*target);
  // A failed import may already have changed the library, for example by restoring a trashed set
  // or by committing its rows, so the list is reloaded here too.
  if (options.refreshStudySets) co_await _studyController->reloadForCurrentAccountAsync();
  const QString reason = StackTrace::message(failure);
  if (options.showFailureMessage) {
    UserNotice::error(QStringLiteral("导入失败：") + reason);
    qWarning().noquote() << QStringLiteral("导入失败：") + reason;
  } else {
    qWarning().noquote() << QStringLiteral("静默导入学习集失败：") + reason;
  }
  co_return false;
}

// The references to options and target point into importProject's frame, which outlives this
// coroutine because it awaits it. Returning false means the user cancelled; failures are thrown.
QCoro::Task<bool> ImportManager::_importSteps(QString packageFile, QString workFolder, const Options& options,
                                              std::optional<_ResolvedImportTarget>& target) {
  if (!QFileInfo(packageFile).isFile()) throw FileSystemError(QStringLiteral("导入源文件不存在"), packageFile);
  _reportProgress(options, 0.02, QStringLiteral("正在准备导入环境"));
  co_await _extractZip(packageFile, workFolder, options);
  _reportProgress(options, 0.24, QStringLiteral("正在读取导入清单"));
  const QString manifestPath = workFolder + QStringLiteral("/manifest.json");
  if (!QFileInfo(manifestPath).isFile()) throw FormatError(QStringLiteral("学习集导出包缺少 manifest.json"));
  const ExportManifest manifest =
      ExportManifest::fromJson(tk::json::parse(QString::fromUtf8(readSmallFile(manifestPath, kMaxManifestBytes))));
  _validateManifest(manifest, workFolder);
  _reportProgress(options, 0.32, QStringLiteral("正在校验导入包完整性"));
  // The manifest is left out because it holds the checksum itself and could not contain a digest
  // of its own content.
  const QString checksum = co_await MD5Utils::calculateDirectoryMD5(workFolder, {QStringLiteral("manifest.json")});
  if (!MD5Utils::verifyMD5(manifest.md5Checksum, checksum)) throw FormatError(kDamagedPackage);
  _reportProgress(options, 0.42, QStringLiteral("正在解密导入数据库"));
  const QByteArray ciphertext = _decryptDatabaseData(manifest.database, workFolder);
  const QByteArray key = EncryptionUtils::deriveAesKeyFromString(_packagePassphrase);
  // With this option malformed Base64 gives an empty array instead of skipping the bad characters
  // and decoding the rest.
  const QByteArray iv = QByteArray::fromBase64(manifest.database.initializationVector.toLatin1(),
                                               QByteArray::AbortOnBase64DecodingErrors);
  _reportProgress(options, 0.52, QStringLiteral("正在解析学习集数据"));
  // The lambda holds copies, so the work does not depend on this frame's variables. Decrypting,
  // parsing and migrating all happen inside it, away from the event loop.
  const tk::Json document = co_await tk::offLoop([ciphertext, iv, key, manifest] {
    return _parseAndValidateDatabaseData(EncryptionUtils::decryptAes(ciphertext, iv, key), manifest);
  });
  std::optional<StudySet> existing;
  // With a new id requested there can be no conflict, so the lookup is skipped, existing stays
  // empty and no confirmation is asked for.
  if (!options.generateNewStudySetId) existing = co_await _studyController->findStudySetByIdAsync(manifest.projectId);
  ImportMode mode = ImportMode::overwrite;
  // Content rows under this id without a study set to own them are leftovers. They have to go
  // before the insert, which uses the same id and would otherwise mix with them.
  if (!existing && !options.generateNewStudySetId && co_await _hasStudySetContentRowsAsync(manifest.projectId)) {
    _reportProgress(options, 0.56, QStringLiteral("正在清理上次导入遗留数据"));
    co_await _deleteOrphanedStudySetRowsAsync(manifest.projectId);
  }
  if (existing) {
    _reportProgress(options, 0.58, QStringLiteral("发现同 ID 学习集，等待导入方式确认"));
    std::optional<ImportConflictResolution> answer;
    if (!options.confirm) throw std::runtime_error("学习集已存在，且没有可用的导入方式确认");
    answer = co_await options.confirm(manifest.projectName);
    // A closed question without an answer counts as a cancel. This returns before the target is
    // resolved, so no staging folder has been made yet.
    if (!answer || *answer == ImportConflictResolution::cancel) co_return false;
    mode = *answer == ImportConflictResolution::importAsCopy ? ImportMode::importAsCopy : ImportMode::overwrite;
    // Only a chosen import brings a trashed set back; a cancel leaves the
    // library as it was.
    if (existing->trashedAt) co_await _studyController->restoreStudySetAsync(existing->id);
  }
  // From here on a failure has a staging folder to clean up, which is why the result goes into the
  // caller's variable.
  target = co_await _resolveImportTargetAsync(manifest, options.generateNewStudySetId, existing.has_value(), mode);
  // Files first, rows in one transaction last, then the move into place:
  // a kill at any moment leaves no set, or the whole set, or rows naming a
  // staged folder whose move the next start finishes.
  _reportProgress(options, 0.68, QStringLiteral("正在复制学习集文件"));
  // _validateManifest has already refused a documents path that does not resolve, so the value is
  // present when it is dereferenced below.
  const auto documents = _insideWorkFolder(workFolder, manifest.documents);
  co_await _copyDocuments(*documents, target->directory, options, 0.68, 0.84);
  _reportProgress(options, 0.84, QStringLiteral("正在写入学习集数据"));
  // replacesExisting is set only when an existing set was found, so reading existing->dir further
  // down is valid in that case.
  if (target->replacesExisting) {
    _reportProgress(options, 0.90, QStringLiteral("正在替换现有学习集"));
    co_await _replaceOverwriteDatabaseData(document, manifest, options, *target);
  } else {
    co_await _importDatabaseData(document, manifest, options, *target);
  }
  co_await _finalizeOverwriteImportAsync(target->replacesExisting ? existing->dir : QString(), *target);
  // Files of the older ".sync" layout move into resources/ now, so the set
  // is never shown with both.
  co_await StudySetResourceMigrationService().migrateStudySetAsync(target->studySetId);
  if (options.refreshStudySets) {
    _reportProgress(options, 0.97, QStringLiteral("正在刷新学习集列表"));
    co_await _studyController->reloadForCurrentAccountAsync();
  }
  _reportProgress(options, 1.0, QStringLiteral("导入完成"));
  co_return true;
}

// Each entry is checked and then extracted before the next one is looked at, so a bad entry late
// in the archive leaves earlier files behind. They lie in the work folder and go with it.
QCoro::Task<void> ImportManager::_extractZip(QString packageFile, QString workFolder, const Options& options) {
  // entryTarget compares text prefixes and relies on this absolute, cleaned form.
  const QString root = QDir::cleanPath(QDir(workFolder).absolutePath());
  const auto archive = unlessDamaged([&packageFile] { return std::make_shared<tk::ZipFileArchive>(packageFile); });
  const qint64 total = archive->entryCount();
  if (total > maxArchiveEntries) throw FormatError(QStringLiteral("导入包条目过多"));
  qint64 totalBytes = 0;
  for (qint64 index = 0; index < total; ++index) {
    const auto entry = unlessDamaged([&archive, index] { return archive->entry(index); });
    const auto path = entryTarget(root, entry.name);
    if (!path) throw FormatError(QStringLiteral("导入包包含非法文件路径: ") + entry.name);
    checkArchiveLimits(entry, totalBytes);
    // A name such as "./" resolves to the root and is treated as a folder even if it is not marked
    // as one; extracting it as a file would aim at the root itself.
    if (entry.isDirectory || *path == root) {
      QDir().mkpath(*path);
    } else {
      // The shared pointer keeps the archive open while the work runs. Parent folders are made
      // here because an archive need not have entries for them.
      co_await tk::offLoop([archive, index, file = *path] {
        QDir().mkpath(QFileInfo(file).path());
        unlessDamaged([&] { archive->extractTo(index, file, extractionBufferBytes); });
      });
    }
    // The entry at index 4 of 10 is the fifth done, so the bar stands at 0.04 + 0.16 * 0.5 = 0.12.
    _reportProgress(options, _mapProgress(0.04, 0.20, double(index + 1) / double(total)),
                    QStringLiteral("正在解压导入包"));
  }
  // An empty archive never enters the loop, so the end of this span is reported here; the import
  // then fails on the missing manifest.
  if (total == 0) _reportProgress(options, 0.20, QStringLiteral("正在解压导入包"));
}

// These checks need no hashing or decryption, so an unsuitable package is refused before the
// costly steps. Missing tables are collected first, so one message names them all.
void ImportManager::_validateManifest(const ExportManifest& manifest, const QString& workFolder) {
  QStringList missing;
  for (const QString& table : StudySetPackageTables::required()) {
    if (!manifest.databaseTables.contains(table)) missing << table;
  }
  if (!missing.isEmpty()) throw FormatError(QStringLiteral("学习集导出包缺少数据库表: ") + missing.join(QStringLiteral(", ")));
  const auto documents = _insideWorkFolder(workFolder, manifest.documents);
  if (!documents || !QFileInfo(*documents).isDir()) throw FormatError(QStringLiteral("学习集导出包缺少学习集文件目录"));
  _ensureContentSchemaSupported(manifest);
  // The id names the set's folder: only a UUID may.
  if (!AppPaths::isStudySetId(manifest.projectId)) throw FormatError(QStringLiteral("学习集导出包项目 ID 无效"));
}

// Only a package newer than this program is refused. An older one passes and is brought up to date
// by the migrator after decryption.
void ImportManager::_ensureContentSchemaSupported(const ExportManifest& manifest) {
  if (manifest.contentSchemaVersion > ContentSchemaMigrator::currentContentSchemaVersion) {
    throw FormatError(ContentSchemaMigrator::upgradeMessage(manifest.contentSchemaVersion));
  }
}

// Despite its name this returns the bytes still encrypted; the decryption follows in _importSteps.
// The file name comes from the manifest, so it is resolved inside the work folder first.
QByteArray ImportManager::_decryptDatabaseData(const EncryptedDatabaseSection& section,
                                               const QString& workFolder) const {
  const auto file = _insideWorkFolder(workFolder, section.file);
  if (!file || !QFileInfo(*file).isFile()) {
    throw FileSystemError(QStringLiteral("加密的数据库文件不存在"), file.value_or(section.file));
  }
  QFile encrypted(*file);
  if (!encrypted.open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("加密的数据库文件不存在"), *file);
  return encrypted.readAll();
}

tk::Json ImportManager::_parseAndValidateDatabaseData(const QByteArray& text, const ExportManifest& manifest) {
  const QString decoded = QString::fromUtf8(text);
  // fromUtf8 puts replacement characters in place of invalid bytes, so encoding the text again
  // gives different bytes. A wrong key that yields random bytes can surface here as well.
  if (decoded.toUtf8() != text) throw FormatError(QStringLiteral("学习集导出包数据库不是有效的 UTF-8 文本"));
  const tk::Json parsed = tk::json::parse(std::string_view(text.constData(), std::size_t(text.size())));
  if (!parsed.is_object()) throw FormatError(QStringLiteral("学习集导出包数据库格式错误"));
  // Migration comes before the structure checks, so an old package is judged by the current layout
  // and not by its own.
  tk::Json document = ContentSchemaMigrator::migrateToCurrent(parsed, manifest.contentSchemaVersion);
  const auto projectId = document.find("project_id");
  // Ties the decrypted data to the manifest: the id checked as a UUID there must be the one the
  // rows were exported under.
  if (projectId == document.end() || !projectId->is_string() || tk::json::toText(*projectId) != manifest.projectId) {
    throw FormatError(QStringLiteral("学习集导出包数据库项目 ID 不一致"));
  }
  auto tables = document.find("tables");
  if (tables == document.end() || !tables->is_object()) throw FormatError(QStringLiteral("学习集导出包缺少数据库数据分区"));
  for (const QString& table : StudySetPackageTables::all()) {
    const std::string key = table.toStdString();
    const auto rows = tables->find(key);
    // An optional table that is absent or null becomes an empty array. After this loop each known
    // table is an array of objects, and later code can go through the rows without testing for
    // that again.
    if ((rows == tables->end() || rows->is_null()) && StudySetPackageTables::isOptional(table)) {
      (*tables)[key] = tk::Json::array();
      continue;
    }
    if (rows == tables->end() || !rows->is_array()) {
      throw FormatError(QStringLiteral("学习集导出包缺少数据库表数据: ") + table);
    }
    for (const auto& row : *rows) {
      if (!row.is_object()) throw FormatError(QStringLiteral("学习集导出包数据库表记录格式错误: ") + table);
    }
  }
  return document;
}

// Derives id, name and replacement from the chosen mode. For an existing set "Algebra", a copy
// gets a new id and the name "Algebra 副本" and replaces nothing; an overwrite keeps the packaged id
// and sets replacesExisting. A requested new id keeps the plain name.
QCoro::Task<ImportManager::_ResolvedImportTarget> ImportManager::_resolveImportTargetAsync(
    const ExportManifest& manifest, bool generateNewStudySetId, bool existingFound, ImportMode mode) {
  _ResolvedImportTarget target;
  target.mode = mode;
  const bool copy = mode == ImportMode::importAsCopy;
  target.studySetId = generateNewStudySetId || copy ? newStudySetId() : manifest.projectId;
  target.name = manifest.studySet.name + (copy && !generateNewStudySetId ? QStringLiteral(" 副本") : QString());
  target.replacesExisting = mode == ImportMode::overwrite && existingFound;
  auto staging = co_await StudySetStagingFolder::createAsync(target.studySetId);
  target.directory = staging.path;
  // The lock moves with the target, so the staging folder stays marked as in use until the target
  // is destroyed.
  target.stagingLock = std::move(staging.lock);
  co_return target;
}

QCoro::Task<void> ImportManager::_insertTargetStudySetAsync(tk::SqlExecutor& txn, const ExportManifest& manifest,
                                                            const _ResolvedImportTarget& target) {
  StudySet studySet;
  studySet.id = target.studySetId;
  studySet.name = target.name;
  // The staging folder: a row that names it tells the next start that the
  // files still have to move into place.
  studySet.dir = target.directory;
  studySet.ownerAccountId = AccountSessionProvider::currentAccountIdOrGuest();
  // A cover that would leave the set's folder is dropped.
  const auto cover = manifest.studySet.coverPath;
  // A path under "assets/" is stored as written; any other is resolved against the staging folder.
  if (cover && cover->startsWith(QLatin1String("assets/"))) {
    studySet.coverPath = cover;
  } else if (cover) {
    studySet.coverPath = tk::StoredPath::resolve(target.directory, *cover);
  }
  studySet.tags = manifest.studySet.tags;
  studySet.isProtected = manifest.studySet.isProtected;
  studySet.passwordSalt = manifest.studySet.passwordSalt;
  studySet.passwordHash = manifest.studySet.passwordHash;
  // Passing the transaction makes the set's row part of the same commit as its content. A refusal
  // is turned into an exception so that the transaction rolls back.
  if (!co_await _studyController->addStudySetAsync(studySet, false, &txn, false)) {
    throw std::runtime_error("导入时创建新项目失败");
  }
}

// Writes a set that replaces nothing. The set's row and its content rows share one transaction, so
// neither can be stored without the other.
QCoro::Task<void> ImportManager::_importDatabaseData(const tk::Json& document, const ExportManifest& manifest,
                                                     const Options& options, _ResolvedImportTarget& target) {
  auto database = co_await getDatabase();
  const auto onFraction = [&options](double fraction) {
    _reportProgress(options, _mapProgress(0.84, 0.96, fraction), QStringLiteral("正在导入学习集数据"));
  };
  co_await database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    co_await _insertTargetStudySetAsync(txn, manifest, target);
    co_await _insertTargetRowsAsync(txn, document.at("tables"), target.studySetId, onFraction);
  });
  // Set only after the transaction has returned. Set any earlier, a rollback would leave staged
  // files that the clean-up takes for a committed set's and keeps.
  target.committed = true;
  _reportProgress(options, 0.96, QStringLiteral("学习集数据导入完成"));
}

QCoro::Task<void> ImportManager::_replaceOverwriteDatabaseData(const tk::Json& document,
                                                               const ExportManifest& manifest, const Options& options,
                                                               _ResolvedImportTarget& target) {
  auto database = co_await getDatabase();
  const auto onFraction = [&options](double fraction) {
    _reportProgress(options, _mapProgress(0.90, 0.96, fraction), QStringLiteral("正在替换学习集数据"));
  };
  co_await database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    // The new rows take the same set id, so the old ones must go first. Both happen in one
    // transaction: if an insert fails, the rollback brings the old set's rows back.
    co_await _deleteStudySetRowsForOverwriteAsync(txn, target.studySetId);
    co_await _insertTargetStudySetAsync(txn, manifest, target);
    co_await _insertTargetRowsAsync(txn, document.at("tables"), target.studySetId, onFraction);
  });
  target.committed = true;
  _reportProgress(options, 0.96, QStringLiteral("学习集数据替换完成"));
}

// Runs after the commit. The move comes first, so the old folder is deleted only once the new
// files are in place; if the move throws, the old folder is not touched here.
QCoro::Task<void> ImportManager::_finalizeOverwriteImportAsync(QString previousDirectory,
                                                               const _ResolvedImportTarget& target) {
  co_await StudySetStagingFolder::moveIntoPlaceAsync(target.studySetId, target.directory);
  // A new set or a copy has no old folder and no sync state.
  if (!target.replacesExisting) co_return;
  const QString finalPath = co_await AppPaths::studySetDirectoryPathAsync(target.studySetId);
  // A set that lived elsewhere leaves no old folder behind, but only a
  // folder of its own inside the study-sets folder is ever deleted.
  const QString studySets = co_await AppPaths::studySetsDirectoryAsync();
  const QString previous = QDir::cleanPath(previousDirectory);
  // The folder must be a direct child of the study-sets folder and its name must begin with the
  // set's id. For id X, "<sets>/X-old" qualifies, while "<sets>/other/X" and a folder elsewhere on
  // the disk do not.
  const bool ownOldFolder = !previousDirectory.isEmpty() && QFileInfo(previous).isDir() &&
                            QFileInfo(previous).absolutePath() == QDir::cleanPath(studySets) &&
                            QFileInfo(previous).fileName().startsWith(target.studySetId);
  // If the old folder was already at the final path, that path now holds the new files, so an
  // equal, enclosing or enclosed folder is spared.
  if (ownOldFolder && !isInsideOrEqual(previous, finalPath) && !samePath(previous, target.directory)) {
    std::error_code ignored;
    // The error_code overload reports a failure instead of throwing. A file still in use may leave
    // remains of the old folder, but the import stays successful.
    std::filesystem::remove_all(previous.toStdU16String(), ignored);
  }
  auto& container = tk::Container::instance();
  if (!container.isRegistered<SyncLocalStore>()) co_return;
  std::exception_ptr failure;
  try {
    // The stored sync state describes the replaced content. A failure to purge it is only logged,
    // because the new set is already committed and in place.
    co_await container.find<SyncLocalStore>()->purgeStudySetSyncStateAsync(target.studySetId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) qWarning().noquote() << QStringLiteral("清理覆盖导入旧同步状态失败: ") + StackTrace::message(failure);
}

// The tree is listed in full before copying, because the progress needs the number of files. Links
// are skipped and hidden files included; folders are listed too, so that empty ones are carried
// over.
QCoro::Task<void> ImportManager::_copyDocuments(QString documentsFolder, QString targetDirectory,
                                                const Options& options, double start, double end) {
  const auto files = FileOperations::current();
  if (!files->makeDirectories(targetDirectory)) throw FileSystemError(QStringLiteral("无法创建学习集目录"), targetDirectory);
  const QDir source(documentsFolder);
  struct Entry {
    QString relative;
    bool isDirectory;
  };
  std::vector<Entry> entries;
  QDirIterator walk(documentsFolder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
  qint64 total = 0;
  while (walk.hasNext()) {
    const QString path = walk.next();
    const bool isDirectory = walk.fileInfo().isDir();
    if (!isDirectory) ++total;
    entries.push_back({source.relativeFilePath(path), isDirectory});
  }
  qint64 copied = 0;
  for (const Entry& entry : entries) {
    const QString destination = targetDirectory + QLatin1Char('/') + entry.relative;
    if (entry.isDirectory) {
      files->makeDirectories(destination);
      continue;
    }
    files->makeDirectories(QFileInfo(destination).path());
    co_await _copyFileWithRetryAsync(source.filePath(entry.relative), destination);
    ++copied;
    // Only files count towards total. The second of four files in the span 0.68 to 0.84 gives
    // 0.76. A file has been copied at this point, so total is at least 1.
    _reportProgress(options, _mapProgress(start, end, double(copied) / double(total)),
                    QStringLiteral("正在复制学习集文件"));
  }
  if (total == 0) _reportProgress(options, end, QStringLiteral("学习集文件复制完成"));
}

// Makes up to three attempts, pausing 120 ms after the first and 240 ms after the second, so a
// briefly locked file does not end the import. The last attempt's error is the one rethrown.
QCoro::Task<void> ImportManager::_copyFileWithRetryAsync(QString source, QString destination) {
  for (int attempt = 1;; ++attempt) {
    std::exception_ptr failure;
    try {
      co_await tk::offLoop([source, destination] {
        if (!QFileInfo(source).isFile()) throw FileSystemError(QStringLiteral("导入源文件不存在"), source);
        const auto files = FileOperations::current();
        // The destination is cleared before each copy, so a partial file from a failed attempt
        // does not stay in the way.
        if (!files->removeFile(destination) || !files->copyFile(source, destination)) {
          throw FileSystemError(QStringLiteral("复制学习集文件失败"), destination);
        }
      });
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(120 * attempt));
    if (attempt == 3) std::rethrow_exception(failure);
  }
}

QCoro::Task<void> ImportManager::_cleanupAfterFailureAsync(const _ResolvedImportTarget& target) {
  // The rows rolled back with their transaction. Once they committed, the
  // staged files are the set's: a failure after that keeps them wherever
  // the exchange left them, and the next start finishes the move.
  if (target.committed) co_return;
  // Nothing was committed, so no row names this folder and the whole tree can go. The path is
  // copied into the lambda so that the work does not refer to the target.
  co_await tk::offLoop([staging = target.directory] { FileOperations::current()->removeDirectoryTree(staging); });
}
