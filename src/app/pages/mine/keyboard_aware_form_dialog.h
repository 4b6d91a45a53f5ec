#pragma once

#include <QCoroTask>
#include <QDialog>

#include <functional>
#include <vector>

class QVBoxLayout;

// The frame of the account tab's form dialogs: a rounded card with a title,
// the form in a scroll area and the actions at the end. On a desktop there
// is no on-screen keyboard to make room for.
class KeyboardAwareFormDialog : public QDialog {
  Q_OBJECT
 public:
  struct Action {
    QString label;
    // Gives true when the dialog may close with this action.
    std::function<bool()> onPressed;
    bool danger = false;
  };

  KeyboardAwareFormDialog(QString title, QWidget* form, std::vector<Action> actions, QWidget* parent);

  // Closed with an accepting action; false when cancelled or dismissed.
  static QCoro::Task<bool> runAsync(KeyboardAwareFormDialog* dialog);
};
