/*
 * Gives the home screens a way to pick one existing file: a registered picker when there is one,
 * otherwise a single shared instance made on first use.
 */
#include "pages/home/home_file_picker.h"

#include "base/registered_controller.h"
#include "utils/file_dialog_choice.h"

std::shared_ptr<HomeFilePicker> HomeFilePicker::current() {
  if (auto registered = registeredController<HomeFilePicker>()) return registered;
  static const auto system = std::make_shared<HomeFilePicker>();
  return system;
}

QCoro::Task<std::optional<QString>> HomeFilePicker::pickOneFileAsync(QString title, QString nameFilter) {
  // Capturing by reference holds up because nameFilter lives in this coroutine's frame until the
  // awaited choice has ended.
  co_return co_await chooseFileAsync(std::move(title), [&nameFilter](QFileDialog& dialog) {
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(nameFilter);
  });
}
