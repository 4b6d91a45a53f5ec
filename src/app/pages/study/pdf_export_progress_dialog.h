#pragma once

#include "services/pdf_document_export_mode.h"
#include "toolkit/rx/rx.h"
#include "toolkit/rx/subscription.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class PdfExportSpinner;

// Shown while an export runs, fed by the caller's three observable
// values; neither the back action nor a click beside it closes it. Only a
// flattened export offers a cancel, which stops at 98 %.
class PdfExportProgressDialog : public QDialog {
 public:
  static constexpr int maxWidth = 440;

  struct Values {
    tk::Rx<double>& progress;
    tk::Rx<QString>& stage;
    tk::Rx<bool>& isCancelling;
  };

  PdfExportProgressDialog(QWidget* parent, const QString& aliasName, PdfDocumentExportMode mode, Values values,
                          std::function<void()> cancel);

  // The caller closes it.
  void reject() override {}

 private:
  void _rebuild();

  PdfDocumentExportMode _mode;
  Values _values;
  QLabel* _percent = nullptr;
  QProgressBar* _bar = nullptr;
  QLabel* _statusIcon = nullptr;
  PdfExportSpinner* _spinner = nullptr;
  QLabel* _status = nullptr;
  QPushButton* _cancel = nullptr;
  std::vector<tk::Subscription> _subscriptions;
};
