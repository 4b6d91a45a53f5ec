#pragma once

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QPlainTextEdit;

struct PdfBookmarkDescriptionResult {
  // Trimmed; may be empty.
  QString description;
};

// Asks for a bookmark's description, when adding ("添加书签") and when
// editing ("编辑书签描述"); nothing is validated.
class PdfBookmarkDescriptionDialog : public QDialog {
 public:
  PdfBookmarkDescriptionDialog(QWidget* parent, const QString& title, const QString& confirmText,
                               const QString& initialDescription, int pageNumber);

  // None when cancelled or dismissed; the dialog deletes itself.
  static QCoro::Task<std::optional<PdfBookmarkDescriptionResult>> askAsync(PdfBookmarkDescriptionDialog* dialog);

  void _submit();
  std::optional<PdfBookmarkDescriptionResult> result() const { return _result; }

 private:
  QPlainTextEdit* _field;
  std::optional<PdfBookmarkDescriptionResult> _result;
};
