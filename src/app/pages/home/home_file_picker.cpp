#include "pages/home/home_file_picker.h"

#include "utils/file_dialog_choice.h"

QCoro::Task<std::optional<QString>> pickOneFileAsync(QString title, QString nameFilter) {
  co_return co_await chooseFileAsync(std::move(title), [&nameFilter](QFileDialog& dialog) {
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(nameFilter);
  });
}
