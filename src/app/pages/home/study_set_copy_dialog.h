#pragma once

#include <functional>

#include "pages/home/home_dialog.h"

class QProgressBar;

// The progress of a study-set copy, with its cancel button. Only the copy
// closes it: neither a tap outside nor the back action does.
class StudySetCopyDialog : public HomeDialog {
 public:
  explicit StudySetCopyDialog(std::function<void()> onCancel, QWidget* parent = nullptr);

  void setProgress(double progress, const QString& message, bool cancelling);
  // progress × 100 rounded down, then "%".
  static QString percentText(double progress);

  QString statusText() const;
  QPushButton* cancelButton() const { return _cancel; }

 protected:
  void restyle() override;

 private:
  QLabel* _status;
  QProgressBar* _bar;
  QLabel* _percent;
  QPushButton* _cancel;
};
