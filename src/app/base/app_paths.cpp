/*
 * Builds the application's paths below either the data directory or the user's cache root. The
 * data side goes through dataDirectoryAsync, which resolves the location, tries to make it private
 * and creates it; the subfolder functions then append a fixed name and create that folder too. The
 * cache side is stricter, since there a failed privacy check ends the call. Study-set ids and
 * feature names are matched against anchored patterns before they become part of a path.
 */
#include "base/app_paths.h"

#include "toolkit/storage/data_directory_rule.h"
#include "toolkit/storage/private_directory.h"
#include "toolkit/storage/user_directories.h"
#include "base/study_set_directory.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QRegularExpression>

#include <filesystem>
#include <stdexcept>

namespace {

QString join(const QString& directory, const QString& name) { return directory + u'/' + name; }

// Anchored patterns: "$" would also accept a name that ends in a line break.
QRegularExpression wholeText(const QString& pattern) {
  return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

}  // namespace

// A directory that already exists is not an error, so callers may ask for the same one again and
// again.
QString AppPaths::ensureDirectory(const QString& path) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path.toStdString()), error);
  if (error) throw std::filesystem::filesystem_error("cannot create directory", path.toStdString(), error);
  return path;
}

bool AppPaths::isStudySetId(const QString& id) {
  static const QRegularExpression lower =
      wholeText(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
  // Two patterns instead of one with both letter ranges: [0-9a-fA-F] would also accept an id that
  // mixes "a" and "B". An id of digits alone matches both.
  static const QRegularExpression upper =
      wholeText(QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
  return lower.match(id).hasMatch() || upper.match(id).hasMatch();
}

namespace {

QString checkedFeatureFolder(const QString& feature) {
  // The first character may not be a dot, which rules out "." and "..", and an empty name fails
  // because that character is required. A name such as "a..b" passes, but without a slash it is
  // still a single folder.
  static const QRegularExpression plainName = wholeText(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9_.-]*"));
  if (!plainName.match(feature).hasMatch()) {
    throw std::invalid_argument("not a plain folder name: \"" + feature.toStdString() + "\"");
  }
  return feature;
}

}  // namespace

QString AppPaths::_resolveWindowsFallbackDataPath(const QString& executableDirectory) {
  return tk::DataDirectoryRule::fallbackDirectory(executableDirectory);
}

namespace {

// The data directory holds the database and every study set: only its
// user may enter it. Checked once per directory and run; one that cannot be
// made private (a link, a folder of another user) is used as it is.
QString ensurePrivateDataDirectory(const QString& path) {
  static QMutex guard;
  static QString checked;
  {
    // The lock is held during the check itself, so a second caller waits until the first has
    // finished making the directory private.
    const QMutexLocker locked(&guard);
    if (path != checked) {
      try {
        tk::PrivateDirectory::ensure(path);
      } catch (const tk::PrivateDirectoryError& error) {
        qWarning().noquote() << "AppPaths:" << error.what();
      }
      // Set after a failure as well, so the warning is not repeated on each call. Only the latest
      // path is remembered: a change from A to B and back to A checks A again.
      checked = path;
    }
  }
  // Done on each call, even for a path already checked, so a directory deleted during the run
  // comes back. Unlike the check above, a failure here reaches the caller.
  return AppPaths::ensureDirectory(path);
}

}  // namespace

QCoro::Task<QString> AppPaths::dataDirectoryAsync() {
  co_return ensurePrivateDataDirectory(tk::DataDirectoryRule::resolve(QCoreApplication::applicationDirPath()));
}

// The name is taken by value because it is used after a co_await, when a reference to the caller's
// text could be dangling.
QCoro::Task<QString> AppPaths::_dataSubdirectoryAsync(QString name) {
  const QString dataDirectory = co_await dataDirectoryAsync();
  co_return ensureDirectory(join(dataDirectory, name));
}

QCoro::Task<QString> AppPaths::databaseFileAsync() {
  co_return join(co_await dataDirectoryAsync(), QStringLiteral("note.db"));
}

QCoro::Task<QString> AppPaths::studySetsDirectoryAsync() { return _dataSubdirectoryAsync(QStringLiteral("study_sets")); }

QCoro::Task<QString> AppPaths::studySetDirectoryAsync(QString studySetId) {
  co_return ensureDirectory(co_await studySetDirectoryPathAsync(std::move(studySetId)));
}

QCoro::Task<QString> AppPaths::studySetDirectoryPathAsync(QString studySetId) {
  // Checked before the study_sets folder is made.
  const StudySetDirectory directory(studySetId);
  // The set's own folder is left alone here, but the study_sets folder above it is created by the
  // await.
  co_return directory.pathIn(co_await studySetsDirectoryAsync());
}

QCoro::Task<QString> AppPaths::syncStagingDirectoryAsync() {
  return _dataSubdirectoryAsync(QStringLiteral("sync_staging"));
}

QCoro::Task<QString> AppPaths::webViewUserDataDirectoryAsync() {
  return _dataSubdirectoryAsync(QStringLiteral("webview_data"));
}

QCoro::Task<QString> AppPaths::avatarsDirectoryAsync() { return _dataSubdirectoryAsync(QStringLiteral("avatars")); }

QCoro::Task<QString> AppPaths::windowsCrashMarkerFileAsync() {
  co_return join(co_await dataDirectoryAsync(), QStringLiteral("windows_crash_marker.json"));
}

QCoro::Task<QString> AppPaths::userCacheDirectoryAsync(QString feature) {
  // The feature name is checked while the argument is built, so a bad name throws before its
  // folder is made.
  co_return tk::PrivateDirectory::ensure(join(tk::UserDirectories::cache(), checkedFeatureFolder(feature)));
}

QCoro::Task<QString> AppPaths::temporaryDirectoryAsync(QString feature) {
  // Both levels must pass the privacy check, first the root shared by the features and then the
  // feature's own folder.
  const QString temporaryRoot = tk::PrivateDirectory::ensure(join(tk::UserDirectories::cache(), QStringLiteral("tmp")));
  co_return tk::PrivateDirectory::ensure(join(temporaryRoot, checkedFeatureFolder(feature)));
}
