#pragma once

#include <QString>

#include <stdexcept>

// A failed update step with the text the user sees.
class AppUpdateInstallException : public std::runtime_error {
 public:
  explicit AppUpdateInstallException(const QString& message)
      : std::runtime_error(message.toStdString()), message(message) {}

  QString message;
};
