#pragma once

#include <QCoroTask>

#include <memory>

#include "pages/home/home_dialog.h"

class StudyController;

// Asks for the name of a new, empty study set and creates it. A blank name
// shows "请输入学习集名称" under the field until the next try; a creation
// that fails keeps the dialog open with an error and leaves no folder behind.
class CreateStudySetDialog : public HomeDialog {
 public:
  explicit CreateStudySetDialog(std::shared_ptr<StudyController> controller, QWidget* parent = nullptr);

  QLineEdit* nameField() const { return _name; }
  QString errorText() const;
  bool isSubmitting() const { return _submitting; }
  QCoro::Task<void> submitAsync();

 private:
  void setSubmitting(bool submitting);
  void showError(const QString& text);

  std::shared_ptr<StudyController> _controller;
  QLineEdit* _name;
  QLabel* _error;
  QPushButton* _cancel;
  QPushButton* _create;
  bool _submitting = false;
};
