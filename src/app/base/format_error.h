#pragma once

#include <QString>

#include <stdexcept>

// Stored or received data that does not have the expected form; the message
// is the text shown or logged for it.
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromUtf8(what()); }
};
