#pragma once

#include "services/import/document_import_progress.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// Shown while an Office document is converted on the server. Neither the
// back action nor a click beside it closes it; "取消" asks once to stop.
class DocumentConversionDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int maxWidth = 340;

  DocumentConversionDialog(QWidget* parent, std::function<void()> cancel);

  void showProgress(const DocumentImportProgress& progress);
  bool wasCancelled() const { return _cancelled; }

  // The caller closes it.
  void reject() override {}

 private:
  void cancelOnce();

  std::function<void()> _cancel;
  bool _cancelled = false;
  QLabel* _percent = nullptr;
  QLabel* _stage = nullptr;
  QProgressBar* _bar = nullptr;
  QPushButton* _cancelButton = nullptr;
};
