#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QDialog>
#include <QPromise>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// Opens the dialog without a nested event loop, waits until it closes and
// gives what it answered (read by a member or a function of the dialog); the
// dialog deletes itself afterwards. A dialog destroyed before it answered
// gives an empty answer. The answer is read when the dialog finishes, before
// it can be deleted.
template <typename Dialog, typename Read>
auto awaitDialogAnswerAsync(Dialog* dialog, Read answer) -> QCoro::Task<std::invoke_result_t<Read, const Dialog&>> {
  using Answer = std::invoke_result_t<Read, const Dialog&>;
  auto closed = std::make_shared<QPromise<void>>();
  auto given = std::make_shared<Answer>();
  closed->start();
  const auto finish = [closed] {
    if (!closed->future().isFinished()) closed->finish();
  };
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer, given, finish] {
    *given = std::invoke(answer, std::as_const(*dialog));
    finish();
  });
  QObject::connect(dialog, &QObject::destroyed, finish);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  co_await closed->future();
  co_return Answer(*given);
}
