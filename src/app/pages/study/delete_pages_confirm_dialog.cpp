/*
 * Builds the question with its two buttons and keeps the answer in _confirmed, which starts false
 * and is set by confirm() alone. askAsync opens the dialog and reads that flag when it finishes.
 */
#include "pages/study/delete_pages_confirm_dialog.h"

#include "utils/dialog_answer.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DeletePagesConfirmDialog::DeletePagesConfirmDialog(QWidget* parent, int pageNumber) : QDialog(parent) {
  setObjectName(QStringLiteral("delete_pages_confirm_dialog"));
  // A window of its own: the pane's theme does not reach it by itself.
  if (parent) AppTheme::apply(*this, AppTheme::isDark(parent->palette()));
  setWindowTitle(QStringLiteral("删除页面"));
  setMaximumWidth(maxWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 14);
  column->setSpacing(12);
  auto* title = new QLabel(QStringLiteral("删除页面（第%1页）").arg(pageNumber), this);
  title->setObjectName(QStringLiteral("delete_pages_confirm_title"));
  // The colour is read from the palette once, so this must follow the theme call above; a later
  // palette change does not reach the title.
  title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(palette().color(QPalette::WindowText).name()));
  auto* text = new QLabel(QStringLiteral("删除页面会同时删除相关的笔记内容，是否确认删除？"), this);
  text->setWordWrap(true);
  column->addWidget(title);
  column->addWidget(text);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("delete_pages_cancel"));
  cancel->setFlat(true);
  auto* remove = new QPushButton(QStringLiteral("删除"), this);
  remove->setObjectName(QStringLiteral("delete_pages_confirm"));
  remove->setStyleSheet(QStringLiteral(
      "QPushButton { background: #D32F2F; color: white; border: none; border-radius: 6px; padding: 6px 16px; }"));
  row->addWidget(cancel);
  row->addWidget(remove);
  column->addLayout(row);
  // Rejecting leaves _confirmed false, the same answer as closing the window.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(remove, &QPushButton::clicked, this, &DeletePagesConfirmDialog::confirm);
  resize(maxWidth, sizeHint().height());
}

void DeletePagesConfirmDialog::confirm() {
  // Set before accept(), because accept() emits finished and the waiting askAsync reads the flag
  // in that signal.
  _confirmed = true;
  accept();
}

// Takes over the dialog, which is deleted on closing; the caller must not use the pointer after
// awaiting this.
QCoro::Task<bool> DeletePagesConfirmDialog::askAsync(DeletePagesConfirmDialog* dialog) {
  co_return co_await awaitDialogAnswerAsync(dialog, &DeletePagesConfirmDialog::confirmed);
}
