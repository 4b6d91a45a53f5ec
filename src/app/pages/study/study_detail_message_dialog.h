#pragma once

#include <QCoroTask>
#include <QDialog>

#include <optional>
#include <vector>

// A small dialog with a title, a message and a row of buttons, each giving
// an answer. Shown with open(); the caller awaits the answer.
class StudyDetailMessageDialog : public QDialog {
 public:
  struct Button {
    QString label;
    QString objectName;
    bool answer = false;
    bool filled = false;
    // Filled in the workspace's danger colour instead of its accent.
    bool danger = false;
  };

  StudyDetailMessageDialog(QWidget* parent, const QString& title, const QString& message, std::vector<Button> buttons);

  // None when the dialog was closed without a button; the dialog deletes
  // itself once it has closed.
  static QCoro::Task<std::optional<bool>> askAsync(StudyDetailMessageDialog* dialog);
  // The confirm dialog: "取消" answers false, "确定" true.
  static StudyDetailMessageDialog* confirm(QWidget* parent, const QString& title, const QString& message);
  // The compact confirm dialog: the message in small grey text, "取消"
  // answers false and a red button with the confirm text true.
  static StudyDetailMessageDialog* compactConfirm(QWidget* parent, const QString& title, const QString& message,
                                                  const QString& confirmText);

  std::optional<bool> answer() const { return _answer; }

 private:
  std::optional<bool> _answer;
};
