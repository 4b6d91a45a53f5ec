#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

#include "import_export/import_conflict_resolution.h"
#include "pages/home/study_set_progress_dialog.h"

class StudyController;

// The sheet that the create tile and the create row open: add an empty
// study set, import a document as a new set, or import a study-set package,
// which is read with packagePassphrase.
class StudySetCreateMenu {
 public:
  static QCoro::Task<void> showAsync(std::shared_ptr<StudyController> controller, QString packagePassphrase);

 private:
  // Picks a package, shows the import's progress over the screen and says
  // when the set is imported. Failures are reported by the importer; an
  // error it raises instead passes on, after the dialog is closed.
  static QCoro::Task<void> _importStudySetPackageAsync(QString packagePassphrase);
  // The picked file when it is a package; otherwise none, after saying why.
  static QCoro::Task<std::optional<QString>> _pickVorazoFileAsync();
  static StudySetProgressDialog::Handle _showImportProgressDialog();
  // Cancel, a copy or overwriting, when the package's set exists here;
  // a tap outside answers none.
  static QCoro::Task<std::optional<ImportConflictResolution>> _showImportConflictResolutionDialogAsync(
      QString projectName);
};
