#pragma once

#include <QMap>
#include <QStringList>

#include <optional>

#include "database/models/study_set.h"
#include "import_export/export_manager.h"
#include "import_export/export_manifest.h"
#include "toolkit/json/json.h"
#include "toolkit/sqlite/sql_executor.h"

// Writes one study set into a package: its rows read straight from the
// database, the files they reference copied into a work folder, the rows
// encrypted, the manifest with its checksum, all packed into one zip file.
// The package is written beside the target under a temporary name and
// renamed over it once complete, so a failed or cancelled export never
// spoils a file that was there.
class ExportManagerImpl final : public ExportManager {
 public:
  explicit ExportManagerImpl(QString packagePassphrase) : _packagePassphrase(std::move(packagePassphrase)) {}

  QCoro::Task<QString> exportProject(Progress onProgress, QString outputPath, StudySet studySet,
                                     std::function<bool()> isCancelled) override;

  // Rows are scanned in pages of this many rowids and fetched in batches
  // of at most batchBytes of column data (a larger row alone).
  static constexpr int scanPageRows = 128;
  static constexpr qint64 batchBytes = 524288;

  static QCoro::Task<tk::SqlRows> _queryTableRowsAsync(tk::SqlExecutor& database, QString studySetId, QString table);
  // The relative path below the set's folder that a stored value names, or
  // none for an asset, an empty value or a path that leaves the folder.
  static std::optional<QString> _normalizeStudySetRelativePath(const QString& studySetDir, const QString& value);

 private:
  // Normalised relative source path to its path inside "documents/".
  using CopyMap = QMap<QString, QString>;

  QCoro::Task<QString> _exportInWorkFolder(const Progress& onProgress, QString workFolder, QString outputPath,
                                           StudySet studySet, const std::function<bool()>& isCancelled);
  static QCoro::Task<tk::Json> _generateDatabaseJson(QString studySetId);
  static QStringList _collectReferencedStudySetFiles(const tk::Json& document, const StudySet& studySet,
                                                     const QString& studySetDir);
  static CopyMap _copyReferencedStudySetFiles(const QStringList& paths, const QString& documentsFolder,
                                              const QString& studySetDir);
  static void _rewriteDatabaseJsonPaths(tk::Json& document, const CopyMap& copies, const QString& studySetDir);
  static tk::Json _rewriteReferencedPath(const tk::Json& value, const CopyMap& copies, const QString& studySetDir);
  static std::optional<QString> _resolveRelativeCoverPath(const StudySet& studySet, const CopyMap& copies,
                                                          const QString& studySetDir);
  static ExportManifest _createManifest(const QByteArray& iv, const StudySet& studySet,
                                        std::optional<QString> coverPath);
  static void _createZipArchive(const QString& workFolder, const QString& outputPath);
  static bool _isSyncRelativePath(const QString& path);
  static QString _toPortableRelativePath(const QString& path);

  QString _packagePassphrase;
};
