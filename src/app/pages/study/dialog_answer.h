#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QDialog>
#include <QPointer>

// Opens the dialog without a nested event loop, waits until it closes and
// gives what it answered; the dialog deletes itself afterwards. A dialog
// destroyed before it answered gives an empty answer.
template <typename Dialog, typename Answer>
QCoro::Task<Answer> awaitDialogAnswerAsync(Dialog* dialog, Answer (Dialog::*answer)() const) {
  QPointer<Dialog> guard(dialog);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  co_await qCoro(static_cast<QDialog*>(dialog), &QDialog::finished);
  co_return guard ? (guard->*answer)() : Answer{};
}
