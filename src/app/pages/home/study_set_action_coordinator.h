#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

#include "database/models/study_set.h"
#include "database/models/study_tag_definition.h"

class StudyController;

// Runs every action the user starts on one study set from the home screen.
// Each reloads the set by its id (the list's copy may be stale), asks for
// the password where the action needs it, asks for its input, makes one
// library change and reports it in one notice. It keeps no state.
class StudySetActionCoordinator {
 public:
  explicit StudySetActionCoordinator(QString packagePassphrase = QStringLiteral("plum-tiger-wave"))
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
  // Package export and cloud backup have no engine in this build: they say
  // so instead of pretending to work.
  QCoro::Task<void> exportStudySetAsync(StudySet studySet) const;
  QCoro::Task<void> backupStudySetToCloudAsync(StudySet studySet) const;
  // The local copy of a set whose cloud copy was deleted elsewhere: like any
  // other permanent deletion, a locked set asks for its password first.
  QCoro::Task<void> deleteLocalAfterCloudDeletedAsync(StudySet studySet) const;

  const QString& packagePassphrase() const { return _packagePassphrase; }

 private:
  static std::shared_ptr<StudyController> _controller();
  static QCoro::Task<std::optional<StudySet>> _reloadStudySetAsync(StudySet studySet);
  // The reloaded set when it exists and, for a labelled action, its
  // password was entered.
  static QCoro::Task<std::optional<StudySet>> _reloadAndVerifyAsync(StudySet studySet, QString actionLabel);
  static QCoro::Task<std::optional<StudySet>> _runCopyAsync(std::shared_ptr<StudyController> controller,
                                                            QString sourceId, QString name);

  static QCoro::Task<std::optional<QStringList>> _showTagSelectionDialogAsync(QStringList tagNames);
  static QCoro::Task<std::optional<StudyTagDefinition>> _showCreateTagDialogAsync();
  static QCoro::Task<std::optional<QRgb>> _showTagColorPickerDialogAsync(QRgb color);

  QString _packagePassphrase;
};
