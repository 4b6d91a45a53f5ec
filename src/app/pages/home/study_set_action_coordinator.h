#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "api/models/study_set_backup_info.h"
#include "database/models/study_set.h"
#include "database/models/study_tag_definition.h"
#include "pages/home/study_set_progress_dialog.h"
#include "services/study_set_cloud_backup_service.h"
#include "utils/package_passphrase.h"

class ExportManager;
class QDateTime;
class StudyController;

// What happens to a set's earlier cloud backups when a new one is uploaded.
enum class CloudBackupUploadStrategy { addNew, keepLatestThree };

// Runs every action the user starts on one study set from the home screen.
// Each reloads the set by its id (the list's copy may be stale), asks for
// the password where the action needs it, asks for its input, makes one
// library change and reports it in one notice. It keeps no state.
class StudySetActionCoordinator {
 public:
  explicit StudySetActionCoordinator(QString packagePassphrase = PackagePassphrase::value())
      : _packagePassphrase(std::move(packagePassphrase)) {}

  // True when the set is not locked or the user entered its password.
  static QCoro::Task<bool> verifyPasswordIfNeededAsync(StudySet studySet, QString actionLabel);
  QCoro::Task<void> openStudySetAsync(StudySet studySet) const;
  QCoro::Task<void> renameStudySetAsync(StudySet studySet) const;
  QCoro::Task<void> editCoverAsync(StudySet studySet) const;
  QCoro::Task<void> editTagsAsync(StudySet studySet) const;
  QCoro::Task<void> duplicateStudySetAsync(StudySet studySet) const;
  QCoro::Task<void> moveToTrashAsync(StudySet studySet) const;
  QCoro::Task<void> restoreStudySetAsync(StudySet studySet) const;
  QCoro::Task<void> permanentlyDeleteStudySetAsync(StudySet studySet) const;
  QCoro::Task<void> enableProtectionAsync(StudySet studySet) const;
  QCoro::Task<void> changeProtectionPasswordAsync(StudySet studySet) const;
  QCoro::Task<void> disableProtectionAsync(StudySet studySet) const;
  // Writes the set's package where the user chooses, with a cancellable
  // progress dialog. A cancelled export ends quietly and leaves no file of
  // its own; failures other than a cancel are raised. Without a package
  // writer it says that export is unavailable.
  QCoro::Task<void> exportStudySetAsync(StudySet studySet) const;
  // Uploads the set as a cloud backup for a signed-in user, adding it to
  // the earlier ones or keeping the three newest; reports every failure.
  // Without a backup service it says that cloud backup is unavailable.
  QCoro::Task<void> backupStudySetToCloudAsync(StudySet studySet) const;
  // Downloads and imports one cloud backup; resolve answers a conflict with
  // a set that exists here. True when imported.
  QCoro::Task<bool> importStudySetBackupAsync(StudySetBackupInfo backup,
                                              StudySetCloudBackupService::ConflictResolver resolve) const;
  // The set's name, then "-", year, month, day and hour of at (the last
  // three in two digits) and ".qv": 期末复习-2025-05-03-09.qv.
  static QString suggestedExportFileName(const QString& studySetName, const QDateTime& at);
  // The local copy of a set whose cloud copy was deleted elsewhere: like any
  // other permanent deletion, a locked set asks for its password first.
  QCoro::Task<void> deleteLocalAfterCloudDeletedAsync(StudySet studySet) const;

  const QString& packagePassphrase() const { return _packagePassphrase; }

 private:
  using _ProgressDialogController = StudySetProgressDialog::Handle;

  static std::shared_ptr<StudyController> _controller();
  static QCoro::Task<std::optional<StudySet>> _reloadStudySetAsync(StudySet studySet);
  // The reloaded set when it exists and, for a labelled action, its
  // password was entered.
  static QCoro::Task<std::optional<StudySet>> _reloadAndVerifyAsync(StudySet studySet, QString actionLabel);
  // Hands the set's row, read anew, to the sync controller without waiting;
  // a failure only leaves a diagnostic line.
  static void _pushStudySetMetadataInBackground(QString studySetId);
  static QCoro::Task<std::optional<StudySet>> _runCopyAsync(std::shared_ptr<StudyController> controller,
                                                            QString sourceId, QString name);

  static QCoro::Task<std::optional<QStringList>> _showTagSelectionDialogAsync(QStringList tagNames);
  static QCoro::Task<std::optional<StudyTagDefinition>> _showCreateTagDialogAsync();
  static QCoro::Task<std::optional<QRgb>> _showTagColorPickerDialogAsync(QRgb color);

  static _ProgressDialogController _showProgressDialog(QString title);
  static _ProgressDialogController _showImportProgressDialog();
  // The export's progress with its cancel button, which calls onCancel.
  static _ProgressDialogController _showExportDialog(std::function<void()> onCancel);
  // True when the package was written; false when cancelled, which
  // removes what the writer left at path.
  static QCoro::Task<bool> _runExportAsync(std::unique_ptr<ExportManager> exporter, StudySet studySet,
                                           QString path);
  static QCoro::Task<std::optional<CloudBackupUploadStrategy>> _showCloudBackupUploadStrategyDialogAsync(
      int count, QString studySetName);
  // True when a user is signed in, if need be after the login page, which
  // opens after warning.
  static QCoro::Task<bool> _ensureSignedInAsync(QString warning);
  // Deletes, one after another in the server's order, every backup of the
  // set but the three created last and the one just uploaded.
  static QCoro::Task<> _keepLatestThreeBackupsAsync(StudySetCloudBackupService& service, QString studySetId,
                                                    QString uploadedBackupId);

  QString _packagePassphrase;
};
