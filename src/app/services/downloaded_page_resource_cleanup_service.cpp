/*
 * Deletes downloaded page and picture files that no row of their study set names any more. Callers
 * record candidates in process-wide maps keyed by study set; cleanupAsync joins them with the PDFs
 * found in the page folder, leaves out what rows or the caller protect, and removes the rest with
 * their SyncBlobCache rows. beginApply and endApply bracket an apply, and a clean-up of that set
 * does not start, or stops between files, while one is open. The maps are shared without a lock,
 * so their users must stay on one thread.
 */
#include "services/downloaded_page_resource_cleanup_service.h"

#include "controllers/document_controller.h"
#include "controllers/pdf_layout_controller.h"
#include "database/db_helper.h"
#include "base/registered_controller.h"
#include "services/files/file_operations.h"
#include "services/files/study_set_resource_path.h"
#include "base/app_paths.h"
#include "utils/study_set_file_path_resolver.h"
#include "toolkit/ui/frame_scheduler.h"
#include "base/state_error.h"

#include <QApplication>
#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <QDir>
#include <QFileInfo>

#include <map>

namespace {

// Open applies per study set. An entry exists only while its count is above zero, which lets
// isApplying test for the key alone.
std::map<QString, int>& applyingStudySets() {
  static std::map<QString, int> counts;
  return counts;
}

using Candidates = std::map<QString, QSet<QString>>;

Candidates& pageResourceCandidates() {
  static Candidates candidates;
  return candidates;
}

Candidates& imageResourceCandidates() {
  static Candidates candidates;
  return candidates;
}

bool isPdf(const QString& path) { return path.toLower().endsWith(QStringLiteral(".pdf")); }

// A missing column, a null and a value that is not text all give an empty string.
QString textOf(const tk::SqlRow& row, const char* column) {
  return row.contains(column) && row.at(column).is_string() ? QString::fromStdString(row.at(column).get<std::string>())
                                                            : QString();
}

// The rows that name files, as "table.column"; pictures only where the
// type says picture.
struct ReferencingColumn {
  const char* table;
  const char* column;
  bool picturesOnly;
};

const ReferencingColumn kReferencingColumns[] = {
    {"ExPages", "picturePath", false},          {"StudyDocuments", "filePathName", false},
    {"StudyDocuments", "coverPathName", false}, {"DocCardContents", "extractPicture", false},
    {"TextOrPictureInfos", "data", true},       {"ReviewObjects", "data", true},
};

// Ordered, each path once.
class DeletionList {
 public:
  void add(const std::optional<QString>& path) {
    // An empty optional is a stored path that did not resolve; it is dropped here so that callers
    // need not test for it.
    if (!path || _seen.contains(*path)) return;
    _seen.insert(*path);
    _paths << *path;
  }
  QStringList paths() const { return _paths; }

 private:
  QSet<QString> _seen;
  QStringList _paths;
};

}  // namespace

QCoro::Task<void> DownloadedPageResourceCleanupService::_waitForFrameAsync(std::chrono::milliseconds bound) {
  // Without a widget application there are no windows to wait for.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) co_return;
  QWidget* window = QApplication::activeWindow();
  for (QWidget* candidate : QApplication::topLevelWidgets()) {
    // The active window wins; otherwise the first visible top-level window is taken.
    if (!window && candidate->isVisible()) window = candidate;
  }
  if (!window) co_return;
  // The timer ends the wait: at the bound, or on the next turn once the
  // window has drawn its frame.
  QTimer done;
  done.setSingleShot(true);
  tk::FrameScheduler frames(window);
  // The callback may outlive this coroutine's timer, so it holds a QPointer, which turns null when
  // the timer is destroyed.
  frames.afterNextFrame([timer = QPointer<QTimer>(&done)] {
    if (timer) timer->start(0);
  });
  // The bound ends the wait even if no frame is drawn. With 200 ms and a frame after 16 ms, the
  // callback restarts the timer at 0 and the wait ends on the next turn.
  done.start(bound);
  co_await qCoro(&done, &QTimer::timeout);
}

void DownloadedPageResourceCleanupService::beginApply(const QString& studySetId) { ++applyingStudySets()[studySetId]; }

void DownloadedPageResourceCleanupService::endApply(const QString& studySetId) {
  auto& counts = applyingStudySets();
  const auto found = counts.find(studySetId);
  // An endApply without a matching beginApply is ignored.
  if (found == counts.end()) return;
  // Applies may overlap: after two beginApply calls the first endApply lowers the count to 1 and
  // the set still counts as applying; the second erases the entry.
  if (--found->second <= 0) counts.erase(found);
}

bool DownloadedPageResourceCleanupService::isApplying(const QString& studySetId) {
  return applyingStudySets().contains(studySetId);
}

void DownloadedPageResourceCleanupService::recordPageResources(const QString& studySetId, const QStringList& paths) {
  QSet<QString>& candidates = pageResourceCandidates()[studySetId];
  for (const QString& path : paths) candidates.insert(path);
}

void DownloadedPageResourceCleanupService::recordImageResources(const QString& studySetId, const QStringList& paths) {
  QSet<QString>& candidates = imageResourceCandidates()[studySetId];
  for (const QString& path : paths) {
    if (!path.isEmpty()) candidates.insert(path);
  }
}

QCoro::Task<QSet<QString>> DownloadedPageResourceCleanupService::referencedPathsAsync(QString studySetId,
                                                                                      QString folder) {
  const auto database = co_await DBHelper::instance().database();
  QSet<QString> referenced;
  // Also a path written absolute in another copy of the set: the set's
  // views find its file in this folder.
  const auto keep = [&](const QString& stored) {
    // Both readings of a stored path are kept when both resolve. An extra entry can only spare a
    // file, never cause a deletion.
    if (const auto path = studySetResourcePath(folder, stored)) referenced.insert(*path);
    if (const auto path = StudySetFilePathResolver::resolveInside(stored, folder)) referenced.insert(*path);
  };
  for (const auto& row : co_await database->query(QStringLiteral("SELECT coverPath FROM StudySets WHERE id = ?"),
                                                  {studySetId.toStdString()})) {
    keep(textOf(row, "coverPath"));
  }
  for (const auto& reference : kReferencingColumns) {
    // Placeholders can stand only for values, so table and column are put into the text from the
    // constant list, while the id is bound. For ReviewObjects this gives "SELECT data FROM
    // ReviewObjects WHERE studySetId = ? AND type = 1".
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE studySetId = ?%3")
                            .arg(QString::fromLatin1(reference.column), QString::fromLatin1(reference.table),
                                 reference.picturesOnly ? QStringLiteral(" AND type = 1") : QString());
    for (const auto& row : co_await database->query(sql, {studySetId.toStdString()}))
      keep(textOf(row, reference.column));
  }
  co_return referenced;
}

QCoro::Task<void> DownloadedPageResourceCleanupService::cleanupAsync(QString studySetId, QSet<QString> protectedPaths) {
  if (isApplying(studySetId)) co_return;
  const auto database = co_await DBHelper::instance().database();
  if ((co_await database->query(QStringLiteral("SELECT id FROM StudySets WHERE id = ?"), {studySetId.toStdString()}))
          .empty()) {
    co_return;
  }
  const QString folder = QDir::cleanPath(co_await AppPaths::studySetDirectoryPathAsync(studySetId));
  // Paths are matched as plain strings, so the caller's protected paths must be spelled the way
  // the deletion list spells them.
  protectedPaths.unite(co_await referencedPathsAsync(studySetId, folder));
  const auto files = FileOperations::current();
  for (const QString& path : co_await _deletionListAsync(studySetId, folder)) {
    if (protectedPaths.contains(path)) continue;
    if (isApplying(studySetId)) co_return;
    co_await releasePdfBeforeDeleteAsync(studySetId, path);
    // Tested again because an apply may have begun while the release was suspended, and it may
    // need this very file.
    if (isApplying(studySetId)) co_return;
    // Raising ends the pass: later files stay, and so does this file's cache row, which is deleted
    // only once the file is gone.
    if (!files->removeFile(path)) throw StateError(QStringLiteral("下载资源删除失败: ") + path);
    co_await database->execute(QStringLiteral("DELETE FROM SyncBlobCache WHERE studySetId = ? AND localPath = ?"),
                               {studySetId.toStdString(), path.toStdString()});
  }
}

QCoro::Task<QStringList> DownloadedPageResourceCleanupService::_deletionListAsync(const QString& studySetId,
                                                                                  const QString& folder) {
  DeletionList list;
  for (const QString& stored : imageResourceCandidates()[studySetId]) list.add(studySetResourcePath(folder, stored));
  for (const QString& stored : pageResourceCandidates()[studySetId]) {
    // Recorded page resources that are not PDFs are passed over here; recorded pictures above are
    // taken whatever their extension.
    if (isPdf(stored)) list.add(studySetResourcePath(folder, stored));
  }
  // The recorded candidates live only in memory, so the folder is also scanned to find PDFs that
  // this run did not record. Links are skipped, and a file already listed is not added twice.
  const QDir pages(QDir(folder).filePath(QStringLiteral("resources/ex_page_picture")));
  for (const QFileInfo& file : pages.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
    if (isPdf(file.fileName())) list.add(QDir::cleanPath(file.absoluteFilePath()));
  }
  co_return list.paths();
}

QCoro::Task<void> DownloadedPageResourceCleanupService::releasePdfBeforeDeleteAsync(QString studySetId, QString path) {
  if (!isPdf(path)) co_return;
  const auto documents = registeredController<DocumentController>();
  const auto layouts = registeredController<PdfLayoutController>();
  // Nothing is released when either controller is not registered or another study set is the
  // current one; the caller then goes straight on to delete.
  if (!documents || !layouts || documents->currentStudySet().id != studySetId) co_return;
  // A viewer still drawing with the file finishes its frame first.
  co_await _waitForFrameAsync(std::chrono::milliseconds(200));
  co_await layouts->releaseFileAsync(path);
}
