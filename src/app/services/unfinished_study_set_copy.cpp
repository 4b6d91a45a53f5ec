/*
 * Moves a finished copy of a study set's files into the set's folder and keeps track of which
 * copies are still being made. A plain rename does the move when the target is free; when a folder
 * is already there, the copy is merged into it entry by entry and the remainder is deleted. The
 * held ids live in one set shared by the whole process.
 */
#include "services/unfinished_study_set_copy.h"

#include "services/files/file_operations.h"
#include "base/app_paths.h"
#include "utils/tree_remover.h"

#include <QSet>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// No lock guards the set, so it must be used from one thread only. Ids are not counted: with two
// holds on one id, the first to end releases it.
QSet<QString>& heldCopies() {
  static QSet<QString> held;
  return held;
}

QString textOfPath(const fs::path& path) { return QString::fromStdU16String(path.u16string()); }

bool isRealFolder(const fs::path& path) { return fs::is_directory(fs::symlink_status(path)); }

[[noreturn]] void raiseCopyMoveFailure(int error, const fs::path& from, const fs::path& to) {
  throw fs::filesystem_error("副本无法移入学习集目录", from, to, std::error_code(error, std::generic_category()));
}

// Moves every entry of `from` that `to` lacks into `to`, folder by folder.
// What lies in place already was written after the set was listed: it
// stays.
void fillInFolder(const fs::path& from, const fs::path& to) {
  const auto files = FileOperations::current();
  for (const auto& entry : fs::directory_iterator(from)) {
    const fs::path target = to / entry.path().filename();
    const int error = files->renameNoReplace(textOfPath(entry.path()), textOfPath(target));
    if (error == 0) continue;
    if (error != EEXIST) raiseCopyMoveFailure(error, entry.path(), target);
    // Two real folders are merged; in any other clash the target wins and the copy's entry stays
    // behind.
    if (isRealFolder(entry.path()) && isRealFolder(target)) fillInFolder(entry.path(), target);
  }
}

}  // namespace

QString UnfinishedStudySetCopy::pathFor(const QString& studySetFolder) { return studySetFolder + suffix; }

std::optional<QString> UnfinishedStudySetCopy::studySetIdOf(const QString& folderName) {
  if (!folderName.endsWith(suffix)) return std::nullopt;
  const QString id = folderName.chopped(suffix.size());
  // Keeps out a folder that merely ends in the suffix.
  if (!AppPaths::isStudySetId(id)) return std::nullopt;
  return id;
}

UnfinishedStudySetCopy::Hold::Hold(QString studySetId) : _studySetId(std::move(studySetId)) {
  heldCopies().insert(_studySetId);
}

UnfinishedStudySetCopy::Hold::~Hold() { heldCopies().remove(_studySetId); }

bool UnfinishedStudySetCopy::isHeld(const QString& studySetId) { return heldCopies().contains(studySetId); }

void UnfinishedStudySetCopy::moveIntoPlace(const QString& copy, const QString& studySetFolder) {
  const fs::path from = copy.toStdU16String();
  const fs::path to = studySetFolder.toStdU16String();
  const int error = FileOperations::current()->renameNoReplace(copy, studySetFolder);
  if (error == 0) return;
  if (error != EEXIST || !isRealFolder(to)) raiseCopyMoveFailure(error, from, to);
  fillInFolder(from, to);
  // Reached only after a merge without errors; a throw above leaves the rest of the copy on disk.
  TreeRemover::removeIfExists(copy);
}
