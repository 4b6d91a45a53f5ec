/*
 * Exports one study set as a zip of encrypted rows, copied files and a manifest, built up in a
 * work folder. exportProject owns that folder and awaits _exportInWorkFolder, which runs the
 * stages in a fixed order. The rows become a JSON document, the paths found in it decide which
 * files are copied, and the resulting CopyMap then drives the rewriting of those paths and the
 * manifest's cover. Encryption must come after the rewriting, and the checksum after the encrypted
 * file is written. Collecting, rewriting and the cover lookup share
 * _normalizeStudySetRelativePath, so their keys agree.
 */
#include "import_export/export_manager_impl.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <filesystem>

#include "import_export/content_schema_migrator.h"
#include "import_export/encryption_utils.h"
#include "import_export/export_cancelled_exception.h"
#include "import_export/md5_utils.h"
#include "import_export/study_set_package_tables.h"
#include "database/db_helper.h"
#include "toolkit/archive/zip_writer.h"
#include "toolkit/async/off_loop.h"
#include "toolkit/storage/stored_path.h"
#include "base/app_paths.h"
#include "utils/package_info.h"
#include "utils/tree_remover.h"

namespace {

const QString kDocumentsFolder = QStringLiteral("documents");
const QString kDatabaseFile = QStringLiteral("database/data.enc");
const QString kManifestFile = QStringLiteral("manifest.json");

// An empty function counts as "not cancelled", so callers may leave it out.
void exportCheckpoint(const std::function<bool()>& isCancelled) {
  if (isCancelled && isCancelled()) throw ExportCancelledException();
}

void reportExport(const ExportManager::Progress& onProgress, double fraction, const QString& stage) {
  if (onProgress) onProgress(std::clamp(fraction, 0.0, 1.0), stage);
}

// Quotes an SQL identifier, table names included, by doubling inner quotes: a"b becomes "a""b".
// Identifiers cannot be bound as parameters, so they have to be spliced into the text this way.
QString quotedColumn(const QString& name) {
  return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// A "type" stored as an integer, a real or numeric text.
bool typeIs(const tk::Json& row, int type) {
  const auto found = row.find("type");
  if (found == row.end()) return false;
  // Compared as double, so 1 and 1.0 both match type 1; the text branch below treats "1" and "1.0"
  // alike.
  if (found->is_number()) return found->get<double>() == type;
  if (found->is_string()) {
    bool ok = false;
    const double value = tk::json::toText(*found).toDouble(&ok);
    return ok && value == type;
  }
  return false;
}

// A missing column, a null and a non-text value all give an empty string, which the path
// collection then drops.
QString textOf(const tk::Json& row, const char* key) {
  const auto found = row.find(key);
  return found != row.end() && found->is_string() ? tk::json::toText(*found) : QString();
}

// The referenced columns of the package: (table, column, only rows whose
// type is 1).
struct ReferenceColumn {
  const char* table;
  const char* column;
  bool picturesOnly;
};
// Collecting and rewriting both walk this list, so a column added here is handled by both.
// StudyDocuments is the exception: the collection skips its entries and reads that table's columns
// by hand.
const ReferenceColumn kReferenceColumns[] = {
    {"StudyDocuments", "coverPathName", false}, {"DocCardContents", "extractPicture", false},
    {"TextOrPictureInfos", "data", true},       {"ExPages", "picturePath", false},
    {"ReviewObjects", "data", true},
};

// Document is tk::Json or const tk::Json.
template <typename Document, typename Visit>
void forEachRowOf(Document& document, const char* table, Visit visit) {
  // A missing table or one of the wrong shape is passed over silently. With a non-const document
  // the visitor gets a mutable row and may change it in place.
  const auto tables = document.find("tables");
  if (tables == document.end() || !tables->is_object()) return;
  const auto rows = tables->find(table);
  if (rows == tables->end() || !rows->is_array()) return;
  for (auto& row : *rows) {
    if (row.is_object()) visit(row);
  }
}

}  // namespace

QCoro::Task<QString> ExportManagerImpl::exportProject(Progress onProgress, QString outputPath, StudySet studySet,
                                                      std::function<bool()> isCancelled) {
  const QString parent = co_await AppPaths::temporaryDirectoryAsync(QStringLiteral("study_set_package"));
  // The X characters are replaced by random ones, so two exports running at once get separate
  // folders. The object lives in this coroutine's frame, which is why the inner coroutine is
  // awaited here: the folder must outlast its work.
  QTemporaryDir workFolder(parent + QStringLiteral("/project_export_XXXXXX"));
  if (!workFolder.isValid()) throw std::runtime_error("无法创建导出临时目录: " + workFolder.errorString().toStdString());
  // QTemporaryDir removes the work folder however the export ends.
  co_return co_await _exportInWorkFolder(onProgress, workFolder.path(), std::move(outputPath), std::move(studySet),
                                         isCancelled);
}

// onProgress and isCancelled are references into exportProject's frame, which stays alive while it
// awaits this coroutine. The other arguments are taken by value.
QCoro::Task<QString> ExportManagerImpl::_exportInWorkFolder(const Progress& onProgress, QString workFolder,
                                                            QString outputPath, StudySet studySet,
                                                            const std::function<bool()>& isCancelled) {
  exportCheckpoint(isCancelled);
  reportExport(onProgress, 0.05, QStringLiteral("正在生成数据..."));
  tk::Json document = co_await _generateDatabaseJson(studySet.id);
  reportExport(onProgress, 0.3, QStringLiteral("正在复制文档文件..."));
  const QString studySetDir = co_await AppPaths::studySetDirectoryPathAsync(studySet.id);
  // Collected before the rewriting, while the document still holds the stored paths that lead to
  // the source files.
  const QStringList referenced = _collectReferencedStudySetFiles(document, studySet, studySetDir);
  const QString documentsFolder = workFolder + QLatin1Char('/') + kDocumentsFolder;
  const CopyMap copies = co_await tk::offLoop(
      [referenced, documentsFolder, studySetDir] { return _copyReferencedStudySetFiles(referenced, documentsFolder, studySetDir); });
  exportCheckpoint(isCancelled);
  // Needs the finished copies, because a file's path in the package is known only once it was
  // copied or skipped.
  _rewriteDatabaseJsonPaths(document, copies, studySetDir);
  reportExport(onProgress, 0.45, QStringLiteral("正在加密数据..."));
  const QByteArray iv = EncryptionUtils::generateIV();
  const QByteArray key = EncryptionUtils::deriveAesKeyFromString(_packagePassphrase);
  // The document is moved into the task and must not be used after this point; everything that
  // reads or changes it comes earlier.
  const QByteArray ciphertext = co_await tk::offLoop([document = std::move(document), iv, key] {
    return EncryptionUtils::encryptAes(tk::json::dump(document).toUtf8(), iv, key);
  });
  exportCheckpoint(isCancelled);
  // QFile does not create missing folders, so the parent of the encrypted file has to exist before
  // it is opened.
  QDir(workFolder).mkpath(QStringLiteral("database"));
  QFile databaseFile(workFolder + QLatin1Char('/') + kDatabaseFile);
  // A short write counts as a failure too, not just a failed open.
  if (!databaseFile.open(QIODevice::WriteOnly) || databaseFile.write(ciphertext) != ciphertext.size()) {
    throw std::runtime_error("写入加密数据库失败: " + databaseFile.errorString().toStdString());
  }
  // Closing flushes the buffered bytes to the file, so that the checksum below reads the complete
  // ciphertext.
  databaseFile.close();
  const ExportManifest draft = _createManifest(iv, studySet, _resolveRelativeCoverPath(studySet, copies, studySetDir));
  // The checksum covers the work folder as it stands now, documents and encrypted rows. The
  // manifest is excluded by name because it carries the checksum itself; hence the draft first and
  // the completed copy after.
  const ExportManifest manifest = draft.copyWith(co_await MD5Utils::calculateDirectoryMD5(workFolder, {kManifestFile}));
  QFile manifestFile(workFolder + QLatin1Char('/') + kManifestFile);
  const QByteArray manifestText = tk::json::dump(manifest.toJson()).toUtf8();
  if (!manifestFile.open(QIODevice::WriteOnly) || manifestFile.write(manifestText) != manifestText.size()) {
    throw std::runtime_error("写入导出清单失败: " + manifestFile.errorString().toStdString());
  }
  // Closed before packing, so that the zip gets the whole manifest and not what happened to be
  // flushed.
  manifestFile.close();
  reportExport(onProgress, 0.85, QStringLiteral("正在打包..."));
  co_await tk::offLoop([workFolder, outputPath] { _createZipArchive(workFolder, outputPath); });
  exportCheckpoint(isCancelled);
  reportExport(onProgress, 1.0, QStringLiteral("导出完成！"));
  co_return outputPath;
}

QCoro::Task<tk::Json> ExportManagerImpl::_generateDatabaseJson(QString studySetId) {
  auto database = co_await DBHelper::instance().database();
  tk::Json document = {{"exported_at", QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString()},
                       {"project_id", studySetId.toStdString()},
                       {"tables", tk::Json::object()}};
  for (const QString& table : StudySetPackageTables::all()) {
    // Starts as an explicit array, so a table without rows still appears in the document as an
    // empty list.
    tk::Json rows = tk::Json::array();
    for (auto& row : co_await _queryTableRowsAsync(*database, studySetId, table)) rows.push_back(std::move(row));
    document["tables"][table.toStdString()] = std::move(rows);
  }
  co_return document;
}

// Reads a table in two steps: a scan fetches only rowids and row sizes, then fetchBatch loads the
// full rows in groups chosen by size. This bounds the column data a single query returns, even
// where some rows hold large blobs. The result is in rowid order, since pages, batches and the
// rows in them all ascend.
QCoro::Task<tk::SqlRows> ExportManagerImpl::_queryTableRowsAsync(tk::SqlExecutor& database, QString studySetId,
                                                                 QString table) {
  const QString condition = StudySetPackageTables::studySetCondition(table);
  const QString quotedTable = quotedColumn(table);
  QStringList sizeTerms;
  for (const auto& column : co_await database.query(QStringLiteral("PRAGMA table_info(%1)").arg(quotedTable))) {
    // The cast to BLOB makes length count bytes instead of characters. A null column would turn
    // the whole sum into null, so it counts as 0.
    sizeTerms << QStringLiteral("coalesce(length(CAST(%1 AS BLOB)), 0)").arg(quotedColumn(tk::json::toText(column["name"])));
  }
  const QString scan = QStringLiteral(
                           "SELECT rowid AS exportRowId, (%1) AS exportBytes FROM %2 WHERE (%3) AND rowid > ? "
                           "ORDER BY rowid LIMIT %4")
                           .arg(sizeTerms.join(QStringLiteral(" + ")), quotedTable, condition)
                           .arg(scanPageRows);
  tk::SqlRows result;
  std::vector<qint64> batch;
  qint64 batchTotal = 0;
  auto fetchBatch = [&]() -> QCoro::Task<void> {
    if (batch.empty()) co_return;
    QStringList marks;
    // The set's id goes first because the condition stands before the rowid list in the query; the
    // scan binds its arguments in the same order.
    tk::SqlArgs args = {studySetId.toStdString()};
    for (const qint64 rowid : batch) {
      marks << QStringLiteral("?");
      args.push_back(rowid);
    }
    const QString fetch = QStringLiteral("SELECT * FROM %1 WHERE (%2) AND rowid IN (%3) ORDER BY rowid")
                              .arg(quotedTable, condition, marks.join(QLatin1Char(',')));
    for (auto& row : co_await database.query(fetch, std::move(args))) result.push_back(std::move(row));
    // Batch and total are reset together; a stale total would make the next batch flush too early.
    batch.clear();
    batchTotal = 0;
  };
  qint64 bound = 0;
  while (true) {
    // Each page starts after the last rowid of the one before, so nothing is counted off again as
    // with OFFSET. The loop ends on an empty page: 300 rows take scans of 128, 128 and 44 rows and
    // a fourth that finds none.
    const auto page = co_await database.query(scan, {studySetId.toStdString(), bound});
    if (page.empty()) break;
    for (const auto& entry : page) {
      const qint64 bytes = entry["exportBytes"].is_number() ? entry["exportBytes"].get<qint64>() : 0;
      // Flushes before the limit would be passed. With rows of 300000, 200000 and 100000 bytes,
      // the first two make 500000 and stay together; the third would make 600000, above 524288,
      // and opens a new batch. The test for an empty batch lets an oversized row through alone.
      if (!batch.empty() && batchTotal + bytes > batchBytes) co_await fetchBatch();
      batch.push_back(entry["exportRowId"].get<qint64>());
      batchTotal += bytes;
    }
    // Batches never span pages, so a query carries at most scanPageRows rowid placeholders.
    co_await fetchBatch();
    bound = page.back()["exportRowId"].get<qint64>();
  }
  co_return result;
}

std::optional<QString> ExportManagerImpl::_normalizeStudySetRelativePath(const QString& studySetDir,
                                                                         const QString& value) {
  const QString text = value.trimmed();
  if (text.isEmpty() || text.startsWith(QLatin1String("assets/"))) return std::nullopt;
  // Backslashes are turned first, because the cleaning and the prefix tests below work on forward
  // slashes: docs\a.pdf becomes docs/a.pdf.
  const QString portable = _toPortableRelativePath(text);
  QString relative;
  if (QDir::isAbsolutePath(portable)) {
    const QString root = QDir::cleanPath(studySetDir);
    const QString path = QDir::cleanPath(portable);
    // The slash added to the root keeps sibling folders out: for the root /data/set1, the path
    // /data/set10/a.pdf is refused, while /data/set1/a.pdf gives a.pdf.
    if (path != root && !path.startsWith(root + QLatin1Char('/'))) return std::nullopt;
    relative = QDir(root).relativeFilePath(path);
  } else {
    relative = QDir::cleanPath(portable);
  }
  // Tested after cleaning, so hidden climbs show up: a/../../x has become ../x and is refused. The
  // set's own folder comes out as "." and names no file.
  if (relative.isEmpty() || relative == QLatin1String(".") || relative == QLatin1String("..") ||
      relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative)) {
    return std::nullopt;
  }
  return relative;
}

bool ExportManagerImpl::_isSyncRelativePath(const QString& path) {
  // Whole segments are compared, so a/.sync/b matches but a.sync/b does not.
  return _toPortableRelativePath(path).split(QLatin1Char('/')).contains(QStringLiteral(".sync"));
}

QString ExportManagerImpl::_toPortableRelativePath(const QString& path) {
  return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QStringList ExportManagerImpl::_collectReferencedStudySetFiles(const tk::Json& document, const StudySet& studySet,
                                                               const QString& studySetDir) {
  QStringList paths;
  auto collect = [&](const QString& value) {
    const auto relative = _normalizeStudySetRelativePath(studySetDir, value);
    // Two spellings such as a//b.png and a/b.png clean to the same path. Keeping one matters,
    // because a second QFile::copy onto an existing destination fails and would end the export.
    if (relative && !paths.contains(*relative)) paths << *relative;
  };
  collect(studySet.coverPath.value_or(QString()));
  forEachRowOf(document, "StudyDocuments", [&](const tk::Json& row) {
    // The document's own file is collected for type 0 alone; the cover is collected for every
    // type.
    if (typeIs(row, 0)) collect(textOf(row, "filePathName"));
    collect(textOf(row, "coverPathName"));
  });
  for (const auto& reference : kReferenceColumns) {
    if (QLatin1String(reference.table) == QLatin1String("StudyDocuments")) continue;
    forEachRowOf(document, reference.table, [&](const tk::Json& row) {
      if (!reference.picturesOnly || typeIs(row, 1)) collect(textOf(row, reference.column));
    });
  }
  return paths;
}

ExportManagerImpl::CopyMap ExportManagerImpl::_copyReferencedStudySetFiles(const QStringList& paths,
                                                                           const QString& documentsFolder,
                                                                           const QString& studySetDir) {
  // Created before the early return, so the package folder exists even when the set has no folder
  // of its own.
  QDir().mkpath(documentsFolder);
  CopyMap copies;
  if (!QFileInfo(studySetDir).isDir()) return copies;
  for (const QString& path : paths) {
    const QStringList segments = path.split(QLatin1Char('/'));
    const bool sync = segments.contains(QStringLiteral(".sync"));
    // Files below .undo are left out, unless the path also has a .sync segment.
    if (segments.contains(QStringLiteral(".undo")) && !sync) continue;
    // Links that lead out of the folder are not followed.
    const auto source = tk::StoredPath::resolve(studySetDir, path);
    // A missing file does not stop the export. It gets no entry in the map, and the rewriting
    // decides from that what the row will say.
    if (!source || !QFileInfo(*source).isFile()) {
      qInfo().noquote() << QStringLiteral("导出跳过不存在的学习集文件: ") + path;
      continue;
    }
    QString target = path;
    // Files below .sync move to a flat folder, named by the MD5 of their relative path plus their
    // suffix. The hash is over the path and not the content, so different source paths keep
    // separate names, and the .sync segment does not appear in the package.
    if (sync) {
      const QString suffix = QFileInfo(path).suffix();
      target = QStringLiteral("exported_resources/") +
               QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex()) +
               (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    }
    const QString destination = documentsFolder + QLatin1Char('/') + target;
    QDir().mkpath(QFileInfo(destination).path());
    // Unlike a missing source, a failed copy ends the export.
    if (!QFile::copy(*source, destination)) throw std::runtime_error("复制学习集文件失败: " + path.toStdString());
    copies.insert(path, target);
  }
  return copies;
}

// Gives the value a row should hold in the package. Assets and values that name no path inside the
// set's folder stay as they are; a copied file gets its target in the package.
tk::Json ExportManagerImpl::_rewriteReferencedPath(const tk::Json& value, const CopyMap& copies,
                                                   const QString& studySetDir) {
  const QString text = tk::json::toText(value);
  if (text.startsWith(QLatin1String("assets/"))) return value;
  const auto relative = _normalizeStudySetRelativePath(studySetDir, text);
  if (!relative) return value;
  const auto copied = copies.constFind(*relative);
  // A .sync file that was not copied has no usable place in the package, so its reference is
  // emptied. Other uncopied files keep their normalised relative path.
  if (copied == copies.constEnd() && _isSyncRelativePath(*relative)) return "";
  return _toPortableRelativePath(copied == copies.constEnd() ? *relative : *copied).toStdString();
}

void ExportManagerImpl::_rewriteDatabaseJsonPaths(tk::Json& document, const CopyMap& copies,
                                                  const QString& studySetDir) {
  auto rewrite = [&](tk::Json& row, const char* column) {
    const auto found = row.find(column);
    if (found != row.end() && found->is_string() && !found->get_ref<const std::string&>().empty()) {
      *found = _rewriteReferencedPath(*found, copies, studySetDir);
    }
  };
  forEachRowOf(document, "StudyDocuments", [&](tk::Json& row) { rewrite(row, "filePathName"); });
  for (const auto& reference : kReferenceColumns) {
    forEachRowOf(document, reference.table, [&](tk::Json& row) {
      if (!reference.picturesOnly || typeIs(row, 1)) rewrite(row, reference.column);
    });
  }
}

// Follows the same cases as _rewriteReferencedPath for the manifest's cover, but answers none
// where a row would keep an outside path or be emptied.
std::optional<QString> ExportManagerImpl::_resolveRelativeCoverPath(const StudySet& studySet, const CopyMap& copies,
                                                                    const QString& studySetDir) {
  const QString cover = studySet.coverPath.value_or(QString());
  if (cover.isEmpty()) return std::nullopt;
  if (cover.startsWith(QLatin1String("assets/"))) return cover;
  const auto relative = _normalizeStudySetRelativePath(studySetDir, cover);
  if (!relative) return std::nullopt;
  const auto copied = copies.constFind(*relative);
  if (copied != copies.constEnd()) return _toPortableRelativePath(*copied);
  if (_isSyncRelativePath(*relative)) return std::nullopt;
  // The cover was not copied: an absolute path is made relative, and a relative one is kept as
  // stored apart from its slashes.
  return _toPortableRelativePath(QDir::isAbsolutePath(cover) ? *relative : cover);
}

// Leaves md5Checksum unset, since the checksum can only be taken over the finished folder; the
// caller adds it with copyWith.
ExportManifest ExportManagerImpl::_createManifest(const QByteArray& iv, const StudySet& studySet,
                                                  std::optional<QString> coverPath) {
  ExportManifest manifest;
  manifest.version = PackageInfo::current().version;
  manifest.generatedAt = QDateTime::currentDateTimeUtc();
  manifest.generator = QStringLiteral("Vorazo");
  manifest.projectId = studySet.id;
  manifest.projectName = studySet.name;
  // Filled by position, so these values must follow the order of StudySetManifest's members.
  manifest.studySet = {studySet.name, studySet.tags, std::move(coverPath), studySet.isProtected, studySet.passwordSalt,
                       studySet.passwordHash};
  // The IV travels in the manifest because decryption needs the same one; base64 makes its bytes
  // fit for JSON text.
  manifest.database = {kDatabaseFile, QString::fromLatin1(iv.toBase64())};
  manifest.documents = kDocumentsFolder + QLatin1Char('/');
  manifest.databaseTables = StudySetPackageTables::all();
  manifest.contentSchemaVersion = ContentSchemaMigrator::currentContentSchemaVersion;
  return manifest;
}

void ExportManagerImpl::_createZipArchive(const QString& workFolder, const QString& outputPath) {
  // The archive is written under a temporary name beside the target and
  // only then takes the target's place.
  QTemporaryFile partial(outputPath + QStringLiteral(".XXXXXX.part"));
  if (!partial.open()) throw std::runtime_error("无法创建导出文件: " + partial.errorString().toStdString());
  partial.close();
  tk::ZipWriter::packDirectory(workFolder, partial.fileName());
  // Replaces an existing target, which QFile::rename would refuse to do. Both names lie in the
  // same folder, so the step is a rename and not a copy across volumes.
  std::filesystem::rename(partial.fileName().toStdU16String(), outputPath.toStdU16String());
  // Up to here an exception from packing or renaming lets the destructor delete the partial file.
  // After the rename, nothing is left under that name to delete.
  partial.setAutoRemove(false);
}
