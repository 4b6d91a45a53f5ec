#pragma once

#include <QCoroTask>
#include <QFileDialog>

#include <optional>

#include "base/app_navigator.h"
#include "utils/dialog_answer.h"

// A file dialog of the application's window, made by configure and opened
// without blocking the event loop; answers the first chosen file, none when
// the user chose nothing. The dialog deletes itself when it closes.
template <typename Configure>
QCoro::Task<std::optional<QString>> chooseFileAsync(QString title, Configure configure) {
  auto* navigator = AppNavigator::_navigatorFor();
  auto* dialog = new QFileDialog(navigator ? navigator->window() : nullptr, title);
  configure(*dialog);
  co_return co_await awaitDialogAnswerAsync(dialog, [](const QFileDialog& chosen) -> std::optional<QString> {
    if (chosen.result() != QDialog::Accepted || chosen.selectedFiles().isEmpty()) return std::nullopt;
    return chosen.selectedFiles().front();
  });
}
