#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QDialog>
#include <QPromise>

#include <memory>

// Opens the dialog without a nested event loop, waits until it closes and
// gives what it answered; the dialog deletes itself afterwards. A dialog
// destroyed before it answered gives an empty answer. The answer is read
// when the dialog finishes, before it can be deleted.
template <typename Dialog, typename Answer>
QCoro::Task<Answer> awaitDialogAnswerAsync(Dialog* dialog, Answer (Dialog::*answer)() const) {
  auto closed = std::make_shared<QPromise<void>>();
  auto given = std::make_shared<Answer>();
  closed->start();
  const auto finish = [closed] {
    if (!closed->future().isFinished()) closed->finish();
  };
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer, given, finish] {
    *given = (dialog->*answer)();
    finish();
  });
  QObject::connect(dialog, &QObject::destroyed, finish);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  co_await closed->future();
  co_return Answer(*given);
}
