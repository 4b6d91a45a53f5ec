#pragma once

#include <QCoroTask>
#include <QString>

// Where the application keeps its files. Everything that is not a preference
// lives under one data directory, chosen per user through the "DataDir"
// setting of Selvane/Quorbel (the registry on Windows) or, without it, beside
// the executable. Nothing is cached: every call resolves the directory again,
// and each directory is created when it is asked for. Paths are returned as
// absolute texts; a directory that cannot be created fails the call with the
// file system's error (std::filesystem::filesystem_error).
class AppPaths {
 public:
  static QCoro::Task<QString> dataDirectoryAsync();
  // note.db in the data directory (not created).
  static QCoro::Task<QString> databaseFileAsync();
  static QCoro::Task<QString> studySetsDirectoryAsync();
  // Raises std::invalid_argument unless the id is a UUID in its 36-character
  // text form (all lower-case or all upper-case), so that an id from a
  // package or the server can never name a path outside study_sets.
  static QCoro::Task<QString> studySetDirectoryAsync(QString studySetId);
  // A UUID in its 36-character text form, all lower-case or all upper-case.
  static bool isStudySetId(const QString& id);
  // The same folder, validated the same way, but not created.
  static QCoro::Task<QString> studySetDirectoryPathAsync(QString studySetId);
  static QCoro::Task<QString> syncStagingDirectoryAsync();
  static QCoro::Task<QString> webViewUserDataDirectoryAsync();
  static QCoro::Task<QString> avatarsDirectoryAsync();
  // windows_crash_marker.json in the data directory (not created).
  static QCoro::Task<QString> windowsCrashMarkerFileAsync();

  // A feature's cache directory inside the user's private cache root, and
  // its folder for temporary files; both of mode 0700, refused when they are
  // links or belong to someone else (tk::PrivateDirectoryError). The feature
  // is a plain folder name; anything else raises std::invalid_argument.
  static QCoro::Task<QString> userCacheDirectoryAsync(QString feature);
  static QCoro::Task<QString> temporaryDirectoryAsync(QString feature);

  // The directory, created with its missing parents; the given path back.
  static QString ensureDirectory(const QString& path);

  // The data directory without the setting: "data" beside the executable,
  // or beside its folder when that folder is named "software" in any case.
  static QString _resolveWindowsFallbackDataPath(const QString& executableDirectory);

 private:
  static QCoro::Task<QString> _dataSubdirectoryAsync(QString name);
};
