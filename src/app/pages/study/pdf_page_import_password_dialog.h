#pragma once

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QLineEdit;

// Asks for the password of a PDF whose pages are being imported. The text
// is masked; "确认" or Enter answers it (possibly empty), anything else none.
class PdfPageImportPasswordDialog : public QDialog {
 public:
  explicit PdfPageImportPasswordDialog(QWidget* parent);
  ~PdfPageImportPasswordDialog() override;

  // The answer; the dialog deletes itself.
  static QCoro::Task<std::optional<QString>> askAsync(PdfPageImportPasswordDialog* dialog);

  QLineEdit& field() const { return *_field; }
  void confirm();
  std::optional<QString> password() const { return _password; }

 private:
  QLineEdit* _field;
  std::optional<QString> _password;
};
