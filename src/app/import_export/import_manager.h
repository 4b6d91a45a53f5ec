#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "database/repos/repos_base.h"
#include "import_export/export_manifest.h"
#include "import_export/import_folder_lock.h"
#include "import_export/import_copy_mapping.h"
#include "import_export/import_mode.h"
#include "services/study_set_package_importer.h"

class StudyController;

// Turns a study-set package into a study set here: as a new set with the
// package's id, as a copy under a new id, or over the existing set of that
// id. Every package is untrusted input: its entries, ids and row keys are
// checked before they name a path or a column, and its checksum and
// encryption, whose key every installation knows, prove nothing about who
// made it. Rows are written directly in their own transactions and never
// reach the sync journal. Made per import.
class ImportManager final : public StudySetPackageImporter,
                            public std::enable_shared_from_this<ImportManager>,
                            private ReposBase {
 public:
  // Entries, bytes and ratios an archive may have before it is refused.
  static constexpr qint64 maxArchiveEntries = 200000;
  static constexpr qint64 maxExtractedBytes = 16LL * 1024 * 1024 * 1024;
  static constexpr qint64 maxCompressionRatio = 1000;
  static constexpr qint64 extractionBufferBytes = 1024 * 1024;
  // Inserted rows per statement batch of the worker.
  static constexpr int insertBatchRows = 256;

  explicit ImportManager(QString packagePassphrase);

  QCoro::Task<bool> importProject(QString packageFile, Options options) override;

  struct _ResolvedImportTarget {
    QString studySetId;
    QString name;
    QString directory;
    ImportMode mode = ImportMode::overwrite;
    // A replacing import: the set exists and is replaced whole.
    bool replacesExisting = false;
    // Set once the rows committed: the staged files are then the set's, and
    // nothing may delete them.
    bool committed = false;
    // Keeps the start-up clean-up of another process off the staging folder.
    std::shared_ptr<ImportFolderLock> stagingLock;
  };

  // The remapped copy of one package row for the target.
  static tk::Json _remapRow(const QString& table, const tk::Json& row, const _ImportCopyMapping& mapping);
  // The row with its keys written as the table's columns spell them,
  // compared without case; a key that names none of them fails the import,
  // so that no data of the package is lost without a word.
  static tk::Json _checkTableColumns(const QString& table, const tk::Json& row, const QStringList& columns);
  static tk::Json _parseAndValidateDatabaseData(const QByteArray& text, const ExportManifest& manifest);

 private:
  QCoro::Task<bool> _importSteps(QString packageFile, QString workFolder, const Options& options,
                                 std::optional<_ResolvedImportTarget>& target);
  QCoro::Task<void> _extractZip(QString packageFile, QString workFolder, const Options& options);
  static void _validateManifest(const ExportManifest& manifest, const QString& workFolder);
  static void _ensureContentSchemaSupported(const ExportManifest& manifest);
  QByteArray _decryptDatabaseData(const EncryptedDatabaseSection& section, const QString& workFolder) const;
  QCoro::Task<_ResolvedImportTarget> _resolveImportTargetAsync(const ExportManifest& manifest,
                                                               bool generateNewStudySetId, bool existingFound,
                                                               ImportMode mode);
  QCoro::Task<void> _importDatabaseData(const tk::Json& document, const ExportManifest& manifest,
                                        const Options& options, _ResolvedImportTarget& target);
  QCoro::Task<void> _replaceOverwriteDatabaseData(const tk::Json& document, const ExportManifest& manifest,
                                                  const Options& options, _ResolvedImportTarget& target);
  QCoro::Task<void> _insertTargetStudySetAsync(tk::SqlExecutor& txn, const ExportManifest& manifest,
                                               const _ResolvedImportTarget& target);
  QCoro::Task<void> _insertTargetRowsAsync(tk::SqlExecutor& txn, const tk::Json& tables, const QString& studySetId,
                                           const std::function<void(double)>& onFraction);
  QCoro::Task<void> _finalizeOverwriteImportAsync(QString previousDirectory, const _ResolvedImportTarget& target);
  QCoro::Task<void> _copyDocuments(QString documentsFolder, QString targetDirectory, const Options& options,
                                   double start, double end);
  static QCoro::Task<void> _copyFileWithRetryAsync(QString source, QString destination);
  QCoro::Task<void> _cleanupAfterFailureAsync(const _ResolvedImportTarget& target);
  QCoro::Task<bool> _hasStudySetContentRowsAsync(QString studySetId);
  QCoro::Task<void> _deleteOrphanedStudySetRowsAsync(QString studySetId);
  static QCoro::Task<void> _deleteStudySetRowsForOverwriteAsync(tk::SqlExecutor& txn, QString studySetId);
  static void _reportProgress(const Options& options, double fraction, const QString& stage);
  static double _mapProgress(double start, double end, double fraction);
  static std::optional<QString> _insideWorkFolder(const QString& workFolder, const QString& relative);

  QString _packagePassphrase;
  std::shared_ptr<StudyController> _studyController;
};
