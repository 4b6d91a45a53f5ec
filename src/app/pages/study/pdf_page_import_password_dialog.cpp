/*
 * Builds a small masked prompt and hands its answer to a waiting coroutine. The OK button and
 * Enter both lead to confirm(), which stores the text before it closes the dialog; cancelling
 * stores nothing, so the answer stays none.
 */
#include "pages/study/pdf_page_import_password_dialog.h"

#include "utils/dialog_answer.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PdfPageImportPasswordDialog::PdfPageImportPasswordDialog(QWidget* parent)
    : QDialog(parent), _field(new QLineEdit(this)) {
  setObjectName(QStringLiteral("pdf_page_import_password_dialog"));
  // A window of its own: the pane's theme does not reach it by itself.
  if (parent) AppTheme::apply(*this, AppTheme::isDark(parent->palette()));
  setWindowTitle(QStringLiteral("PDF 密码"));
  setMaximumWidth(300);
  auto* column = new QVBoxLayout(this);
  column->addWidget(new QLabel(QStringLiteral("请输入 PDF 密码"), this));
  _field->setObjectName(QStringLiteral("pdf_page_import_password_field"));
  _field->setEchoMode(QLineEdit::Password);
  // The style property takes the mask character as a decimal Unicode number; 8226 is the bullet.
  _field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
  column->addWidget(_field);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setFlat(true);
  auto* ok = new QPushButton(QStringLiteral("确认"), this);
  ok->setObjectName(QStringLiteral("pdf_page_import_password_ok"));
  ok->setStyleSheet(QStringLiteral(
      "QPushButton { background: #3978C6; color: white; border: none; border-radius: 6px; padding: 6px 14px; }"));
  row->addWidget(cancel);
  row->addWidget(ok);
  column->addLayout(row);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &PdfPageImportPasswordDialog::confirm);
  connect(_field, &QLineEdit::returnPressed, this, &PdfPageImportPasswordDialog::confirm);
  // The width equals the maximum set above; the height is taken after the layout is filled, so
  // that the size hint counts every row.
  resize(300, sizeHint().height());
  _field->setFocus();
}

// The typed text leaves no copy behind in the field.
PdfPageImportPasswordDialog::~PdfPageImportPasswordDialog() { _field->clear(); }

// The order matters: the text is read before the field is cleared, and accept() comes last so that
// the answer is in place when the dialog finishes. An empty field gives an empty string, which
// differs from none.
void PdfPageImportPasswordDialog::confirm() {
  _password = _field->text();
  _field->clear();
  accept();
}

// Passes password() as the getter for the answer; it holds a value only once confirm() has run.
QCoro::Task<std::optional<QString>> PdfPageImportPasswordDialog::askAsync(PdfPageImportPasswordDialog* dialog) {
  co_return co_await awaitDialogAnswerAsync(dialog, &PdfPageImportPasswordDialog::password);
}
