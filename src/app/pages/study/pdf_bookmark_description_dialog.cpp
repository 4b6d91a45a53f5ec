/*
 * Shows a small form with a title, the page number and a multi-line text field, and hands back the
 * trimmed text. The result stays empty until _submit fills it, so a cancelled dialog yields none,
 * while confirming an empty field yields a result with an empty description. Callers build the
 * dialog and pass it to askAsync, which waits for the answer.
 */
#include "pages/study/pdf_bookmark_description_dialog.h"

#include "utils/dialog_answer.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

PdfBookmarkDescriptionDialog::PdfBookmarkDescriptionDialog(QWidget* parent, const QString& title,
                                                           const QString& confirmText,
                                                           const QString& initialDescription, int pageNumber)
    : QDialog(parent), _field(new QPlainTextEdit(initialDescription, this)) {
  setObjectName(QStringLiteral("pdf_bookmark_description_dialog"));
  setWindowTitle(title);
  setMaximumWidth(420);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 18);
  auto* header = new QHBoxLayout;
  auto* icon = new QLabel(QStringLiteral("🔖"), this);
  icon->setFixedSize(36, 36);
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet(QStringLiteral("background: #FFF1D6; border-radius: 10px; font-size: 18px;"));
  auto* titles = new QVBoxLayout;
  auto* heading = new QLabel(title, this);
  heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
  auto* page = new QLabel(QStringLiteral("第 %1 页").arg(pageNumber), this);
  page->setObjectName(QStringLiteral("bookmark_dialog_page"));
  page->setStyleSheet(QStringLiteral("color: #6B7280;"));
  titles->addWidget(heading);
  titles->addWidget(page);
  header->addWidget(icon);
  header->addLayout(titles, 1);
  layout->addLayout(header);
  auto* caption = new QLabel(QStringLiteral("书签描述"), this);
  caption->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600; color: #6B7280;"));
  layout->addWidget(caption);
  _field->setObjectName(QStringLiteral("bookmark_description_field"));
  _field->setPlaceholderText(QStringLiteral("可以写下这一页的重点，也可以留空"));
  // The field's height follows its font, between four and six lines plus 12; with a line spacing
  // of 16 that is 76 to 108. Longer text scrolls.
  const int line = QFontMetrics(_field->font()).lineSpacing();
  _field->setMinimumHeight(line * 4 + 12);
  _field->setMaximumHeight(line * 6 + 12);
  layout->addWidget(_field);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("bookmark_dialog_cancel"));
  auto* confirm = new QPushButton(confirmText, this);
  confirm->setObjectName(QStringLiteral("bookmark_dialog_confirm"));
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  layout->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, this, &PdfBookmarkDescriptionDialog::_submit);
  _field->setFocus();
}

// The result is stored before accept(), because accepting finishes the dialog and whoever waits
// for it then reads result().
void PdfBookmarkDescriptionDialog::_submit() {
  _result = PdfBookmarkDescriptionResult{.description = _field->toPlainText().trimmed()};
  accept();
}

// The getter passed on is this class's own result(), which hides QDialog::result() and its integer
// code. It is read through the dialog pointer once there is an answer.
QCoro::Task<std::optional<PdfBookmarkDescriptionResult>> PdfBookmarkDescriptionDialog::askAsync(
    PdfBookmarkDescriptionDialog* dialog) {
  co_return co_await awaitDialogAnswerAsync(dialog, &PdfBookmarkDescriptionDialog::result);
}
