#include "pages/review/review_group_name_dialog.h"

#include <QCoroSignal>
#include <QInputDialog>
#include <QPointer>

QCoro::Task<std::optional<QString>> ReviewGroupNameDialog::askAsync(QWidget& over) {
  const QPointer<QInputDialog> dialog = new QInputDialog(&over);
  dialog->setObjectName(QStringLiteral("review_group_name_dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("新增复习组"));
  dialog->setLabelText(QStringLiteral("复习组名称"));
  dialog->open();
  const int answer = co_await qCoro(static_cast<QDialog*>(dialog.data()), &QDialog::finished);
  if (!dialog || answer != QDialog::Accepted) co_return std::nullopt;
  co_return dialog->textValue();
}
