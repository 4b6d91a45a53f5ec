#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QFileDialog>
#include <QPointer>

#include <optional>

#include "routers/app_navigator.h"

// A file dialog of the application's window, made by configure and opened
// without blocking the event loop; answers the first chosen file, none when
// the user chose nothing. The dialog deletes itself when it closes.
template <typename Configure>
QCoro::Task<std::optional<QString>> chooseFileAsync(QString title, Configure configure) {
  auto* navigator = AppNavigator::_navigatorFor();
  QPointer dialog = new QFileDialog(navigator ? navigator->window() : nullptr, title);
  configure(*dialog);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  if (result != QDialog::Accepted || !dialog || dialog->selectedFiles().isEmpty()) co_return std::nullopt;
  co_return dialog->selectedFiles().front();
}
