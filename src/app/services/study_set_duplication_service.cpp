/*
 * Duplicates a study set in two halves, its folder and its database rows, with duplicateAsync as
 * the entry point. It stores the cancel test and the progress callback in members, copies the
 * files into an unfinished copy on worker threads, runs the row copy in one transaction and then
 * moves the copy into place. The static remap functions rewrite ids inside JSON kept as column
 * text and hand text they cannot use back unchanged. Cancellation travels as an exception from
 * _checkpoint, which the folder copy calls between entries and between jobs of a few chunks.
 */
#include "services/study_set_duplication_service.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QtConcurrent>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "services/unfinished_study_set_copy.h"
#include "base/app_paths.h"
#include "utils/study_set_resource_path_service.h"
#include "utils/tree_remover.h"

namespace {

const QString kCopyingContent = QStringLiteral("正在读取学习集内容");

bool isNonEmptyText(const tk::Json& value) { return value.is_string() && !value.get<std::string>().empty(); }

// The JSON that a text column holds, or nothing when it holds none.
std::optional<tk::Json> decodedColumn(const tk::Json& value) {
  if (!value.is_string()) return std::nullopt;
  return tk::json::tryParse(value.get<std::string>());
}

// With a mapped to x, "a" gives "x" and an unmapped "c" stays "c". A null is looked up as empty
// text, so the result is text and not a JSON null.
tk::Json mappedText(const tk::Json& value, const StudySetDuplicationService::IdMap& ids) {
  const QString text = value.is_null() ? QString() : tk::json::textForm(value);
  return ids.value(text, text).toStdString();
}

// With id 7 mapped to 9, "ex:7" becomes "ex:9"; "7" without the prefix and "ex:8" without a
// mapping come back as they are.
QString remappedPageKey(const QString& key, const StudySetDuplicationService::IdMap& exPageIds) {
  static const QString prefix = QStringLiteral("ex:");
  if (!key.startsWith(prefix)) return key;
  const QString id = key.mid(prefix.size());
  return prefix + exPageIds.value(id, id);
}

struct DirectoryEntry {
  QString relativePath;
  bool isDirectory = false;
  qint64 size = 0;
};

// Every entry below the folder, links left out and not followed, without
// the old ".sync" layout.
std::vector<DirectoryEntry> listCopiedEntries(const QString& directory) {
  std::vector<DirectoryEntry> entries;
  const QDir root(directory);
  QDirIterator it(directory, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    const QString relative = root.relativeFilePath(info.filePath());
    if (info.isSymLink() || StudySetResourcePathService::isLegacySyncPath(relative)) continue;
    // What is neither a folder nor a regular file, such as a pipe, falls through both branches and
    // is left out.
    if (info.isDir()) {
      entries.push_back({relative, true, 0});
    } else if (info.isFile()) {
      entries.push_back({relative, false, info.size()});
    }
  }
  // A path sorts before longer paths that begin with it, so a folder "a" comes before "a/b" and is
  // made before its contents.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.relativePath < b.relativePath; });
  return entries;
}

// One open copy of a file, advanced a few chunks per job on a worker thread.
struct FileCopy {
  std::ifstream source;
  std::ofstream target;
  bool finished = false;
};

// Moves up to the given number of chunks and returns the bytes written, for the caller's running
// total. A file of 2.5 MB with 4 chunks allowed takes three reads, of 1, 1 and 0.5 MB, and the
// short third one sets finished.
qint64 copyChunks(FileCopy& copy, int chunks) {
  // Kept per worker thread: a fresh buffer per job faulted its pages in
  // again each time, which cost more than moving the bytes.
  thread_local std::vector<char> buffer(StudySetDuplicationService::copyChunkBytes);
  qint64 copied = 0;
  for (int i = 0; i < chunks && !copy.finished; ++i) {
    copy.source.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize read = copy.source.gcount();
    // A short read marks the stream as failed but still delivers its bytes, so they are written
    // below. A file of exactly 1 MB needs a second read, which returns nothing and ends the loop.
    copy.finished = !copy.source;
    if (read <= 0) break;
    copy.target.write(buffer.data(), read);
    if (!copy.target) throw std::runtime_error("写入副本文件失败");
    copied += read;
  }
  // Reaching the end of the file sets the fail state but not the bad one, so the normal end does
  // not raise here.
  if (copy.source.bad()) throw std::runtime_error("读取学习集文件失败");
  return copied;
}

// QFileInfo::exists follows links and reports false for a link whose target is gone; the second
// test makes such a link count as taken.
bool isFolderTaken(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

QString megabytes(qint64 bytes) { return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1); }

}  // namespace

// Null, empty text and values that are not text all become null, so an absent link to another row
// stays absent in the copy.
tk::Json StudySetDuplicationService::_mapNullableId(const tk::Json& value, const IdMap& ids) {
  if (!isNonEmptyText(value)) return nullptr;
  return mappedText(value, ids);
}

// The result is JSON text, as the column stores it: with a mapped to x, ["a","b"] becomes
// ["x","b"]. Null and empty text become an empty list, while text that is not a JSON array is
// returned untouched.
tk::Json StudySetDuplicationService::_remapJsonStringList(const tk::Json& value, const IdMap& ids) {
  if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) return "[]";
  const auto list = decodedColumn(value);
  if (!list || !list->is_array()) return value;
  tk::Json remapped = tk::Json::array();
  for (const auto& element : *list) remapped.push_back(mappedText(element, ids));
  return tk::json::dump(remapped).toStdString();
}

tk::Json StudySetDuplicationService::_remapActiveLayerIds(const tk::Json& value, const IdMap& layerIds) {
  if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) return "{}";
  const auto object = decodedColumn(value);
  if (!object || !object->is_object()) return value;
  tk::Json remapped = tk::Json::object();
  // The ids are in the values here; the keys are copied without a lookup.
  for (const auto& [key, layer] : object->items()) remapped[key] = mappedText(layer, layerIds);
  return tk::json::dump(remapped).toStdString();
}

tk::Json StudySetDuplicationService::_dropLiubaiRectExtractData(const tk::Json& value) {
  if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) return "[]";
  auto list = decodedColumn(value);
  if (!list || !list->is_array()) return value;
  for (auto& element : *list) {
    // Elements without an array under "rect" keep their place and content; from the others just
    // the "liubaiId" keys of the rect entries are removed.
    if (!element.is_object() || !element.contains("rect") || !element["rect"].is_array()) continue;
    for (auto& entry : element["rect"]) {
      if (entry.is_object()) entry.erase("liubaiId");
    }
  }
  return tk::json::dump(*list).toStdString();
}

// Keeps the order of the keys and passes entries that are not text through. Unlike the list
// columns above, a null stays null instead of becoming an empty list.
tk::Json StudySetDuplicationService::_remapPageOrder(const tk::Json& value, const IdMap& exPageIds) {
  if (value.is_null()) return nullptr;
  const auto list = decodedColumn(value);
  if (!list || !list->is_array()) return value;
  tk::Json remapped = tk::Json::array();
  for (const auto& key : *list) {
    remapped.push_back(key.is_string() ? tk::Json(remappedPageKey(tk::json::toText(key), exPageIds).toStdString())
                                       : key);
  }
  return tk::json::dump(remapped).toStdString();
}

tk::Json StudySetDuplicationService::_remapPageMargins(const tk::Json& value, const IdMap& exPageIds) {
  if (value.is_null()) return "{}";
  const auto object = decodedColumn(value);
  if (!object || !object->is_object()) return value;
  tk::Json remapped = tk::Json::object();
  for (const auto& [key, margin] : object->items()) {
    // Here the ids are in the keys, so the object is built anew with the mapped keys and the
    // margins are carried over unchanged.
    remapped[remappedPageKey(QString::fromStdString(key), exPageIds).toStdString()] = margin;
  }
  return tk::json::dump(remapped).toStdString();
}

void StudySetDuplicationService::_checkpoint() const {
  // Without a test nothing can be cancelled. The exception unwinds to the catch in duplicateAsync,
  // which removes the copy if the rows have not committed.
  if (_isCancelled && _isCancelled()) throw StudySetDuplicationCancelled();
}

void StudySetDuplicationService::_report(double fraction, const QString& stage) const {
  if (_onProgress) _onProgress(fraction, stage);
}

// Covers the progress range from 0 to 0.4 and leaves the rest to the steps after it.
QCoro::Task<void> StudySetDuplicationService::_copyStudySetDirectoryAsync(QString sourceDirectory,
                                                                          QString targetDirectory) {
  // A set without a folder still gets an empty copy, so that the later move into place has
  // something to move.
  if (!QFileInfo(sourceDirectory).isDir()) {
    std::filesystem::create_directories(targetDirectory.toStdU16String());
    _report(0.4, kCopyingContent);
    co_return;
  }
  std::filesystem::create_directories(targetDirectory.toStdU16String());
  _report(0.0, QStringLiteral("正在统计文件"));
  const auto entries = co_await QtConcurrent::run(listCopiedEntries, sourceDirectory);
  qint64 totalBytes = 0;
  for (const auto& entry : entries) {
    _checkpoint();
    totalBytes += entry.size;
  }
  const QDir source(sourceDirectory);
  const QDir target(targetDirectory);
  qint64 copiedBytes = 0;
  for (const auto& entry : entries) {
    _checkpoint();
    const std::filesystem::path targetPath = target.filePath(entry.relativePath).toStdU16String();
    if (entry.isDirectory) {
      std::filesystem::create_directories(targetPath);
      continue;
    }
    std::filesystem::create_directories(targetPath.parent_path());
    auto copy = std::make_shared<FileCopy>();
    copy->source.open(std::filesystem::path(source.filePath(entry.relativePath).toStdU16String()), std::ios::binary);
    copy->target.open(targetPath, std::ios::binary | std::ios::trunc);
    if (!copy->source || !copy->target) throw std::runtime_error("无法复制文件 " + entry.relativePath.toStdString());
    while (!copy->finished) {
      _checkpoint();
      // One job moves at most 4 MB, which bounds the wait for a cancellation. The job shares
      // ownership of the streams, so they stay alive while it runs even if this coroutine is
      // destroyed.
      copiedBytes += co_await QtConcurrent::run([copy] { return copyChunks(*copy, 4); });
      // The clamp covers files that grew after they were counted, and a total of zero counts as
      // done. With 3 of 12 MB copied the share is 0.25 and the reported progress 0.1.
      const double share = totalBytes == 0 ? 1.0 : std::clamp(double(copiedBytes) / double(totalBytes), 0.0, 1.0);
      _report(0.4 * share,
              QStringLiteral("正在复制文件 · %1 / %2 MB").arg(megabytes(copiedBytes), megabytes(totalBytes)));
    }
  }
  _checkpoint();
  _report(0.4, kCopyingContent);
}

// The callbacks and counters are members that a call overwrites, so one service object must not
// run two duplications at the same time.
QCoro::Task<void> StudySetDuplicationService::duplicateAsync(CancelTest isCancelled, Progress onProgress,
                                                             StudySet source, StudySet target) {
  _isCancelled = std::move(isCancelled);
  _onProgress = std::move(onProgress);
  _totalRows = 0;
  _processedRows = 0;
  const QString sourceDirectory = co_await AppPaths::studySetDirectoryPathAsync(source.id);
  const QString targetDirectory = co_await AppPaths::studySetDirectoryPathAsync(target.id);
  const QString copyDirectory = UnfinishedStudySetCopy::pathFor(targetDirectory);
  // This check stands before the try block, so the removal at the end cannot hit a folder that
  // existed before this call.
  if (isFolderTaken(targetDirectory) || isFolderTaken(copyDirectory)) {
    throw std::filesystem::filesystem_error("副本目录已存在", targetDirectory.toStdU16String(),
                                            std::make_error_code(std::errc::file_exists));
  }
  // While this lives, the start-up clean-up sees the id as held and leaves the copy alone. It is
  // released when the coroutine ends, after the failure handling below.
  const UnfinishedStudySetCopy::Hold hold(target.id);
  std::exception_ptr failure;
  bool committed = false;
  try {
    _checkpoint();
    _report(0.0, QStringLiteral("正在准备复制"));
    co_await _copyStudySetDirectoryAsync(sourceDirectory, copyDirectory);
    auto database = co_await getDatabase();
    // The references captured here stay valid because both sets live in this coroutine's frame,
    // which waits for the transaction.
    co_await database->transaction(
        [&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> { co_await _copyRowsAsync(source, target, txn); });
    // Set after the transaction has returned: a failure up to there removes the copy, while a
    // failure of the move below must keep it.
    committed = true;
    UnfinishedStudySetCopy::moveIntoPlace(copyDirectory, targetDirectory);
    _report(1.0, QStringLiteral("复制完成"));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // Once the rows are in, the copy holds the new set's only files: the
  // next start puts it in place.
  if (!committed) TreeRemover::removeIfExists(copyDirectory);
  std::rethrow_exception(failure);
}
