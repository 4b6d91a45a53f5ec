/*
 * Shows a window-modal message box and suspends the coroutine until the box has finished.
 */
#include "pages/study/cards/delete_confirm_dialog.h"

#include "pages/study/cards/cards_view_palette.h"

#include <QCoroSignal>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace delete_confirm_dialog {

// context is not touched after the wait, and the strings are copies held by the coroutine.
QCoro::Task<bool> askAsync(QWidget& context, QString key, QString title, QString text) {
  const QPointer<QMessageBox> dialog = new QMessageBox(context.window());
  dialog->setObjectName(key + QStringLiteral("_dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(title);
  dialog->setText(text);
  dialog->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
  QPushButton* confirm = dialog->addButton(QStringLiteral("删除"), QMessageBox::DestructiveRole);
  confirm->setObjectName(key + QStringLiteral("_confirm"));
  confirm->setStyleSheet(
      QStringLiteral("background: %1; color: white;").arg(CardsViewPalette::of(context).danger.name()));
  dialog->open();
  co_await qCoro(static_cast<QDialog*>(dialog.data()), &QDialog::finished);
  // The box deletes itself on close, so the guarded pointer may be null by now, which counts as
  // no.
  co_return dialog && dialog->clickedButton() == confirm;
}

}  // namespace delete_confirm_dialog
