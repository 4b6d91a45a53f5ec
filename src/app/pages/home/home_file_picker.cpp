#include "pages/home/home_file_picker.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

#include "routers/app_navigator.h"

QCoro::Task<std::optional<QString>> pickOneFileAsync(QString title, QString nameFilter) {
  auto* navigator = AppNavigator::_navigatorFor();
  QPointer dialog = new QFileDialog(navigator ? navigator->window() : nullptr, title);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilter(nameFilter);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  if (result != QDialog::Accepted || !dialog || dialog->selectedFiles().isEmpty()) co_return std::nullopt;
  co_return dialog->selectedFiles().front();
}
