#pragma once

#include "models/guest_study_migration_preview.h"

#include <QCoroTask>
#include <QDialog>

// Asks what becomes of the study sets made without an account once the user
// has signed in: move them to the account, delete them, or leave them.
class GuestStudyMigrationDialog : public QDialog {
  Q_OBJECT
 public:
  enum class Action { migrate, remove, keep };

  GuestStudyMigrationDialog(const GuestStudyMigrationPreview& preview, QWidget* parent);

  // Keep when the dialog closes without a choice, or no window is there to
  // show it over.
  static QCoro::Task<Action> askAsync(GuestStudyMigrationPreview preview);

  Action action() const { return _action; }

 private:
  Action _action = Action::keep;
};
