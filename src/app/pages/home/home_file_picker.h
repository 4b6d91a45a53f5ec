#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// The system's dialog for one existing file, opened without blocking the
// event loop, through which the home screen picks covers and packages.
// Tests register their own in the dependency container.
class HomeFilePicker {
 public:
  virtual ~HomeFilePicker() = default;

  // The registered picker, else the system's.
  static std::shared_ptr<HomeFilePicker> current();

  // The chosen file's path; none when the user chose nothing.
  virtual QCoro::Task<std::optional<QString>> pickOneFileAsync(QString title, QString nameFilter);
};
