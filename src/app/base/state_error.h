#pragma once

#include <QString>

#include <stdexcept>

// An operation that could not be done in the present state (for example a
// store that refused a write); the message is the text shown or logged.
class StateError : public std::runtime_error {
 public:
  explicit StateError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromUtf8(what()); }
};
