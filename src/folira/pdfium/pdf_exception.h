#pragma once

#include <QString>

#include <exception>
#include <string>

// Raised by the openers; errors of PDFium work elsewhere reach callers as
// the text form of this exception (see PdfiumWorker).
class PdfException : public std::exception {
 public:
  explicit PdfException(QString message);

  const QString& message() const { return _message; }
  // "PdfException: " followed by the message.
  QString toString() const;
  const char* what() const noexcept override { return _what.c_str(); }

 private:
  QString _message;
  std::string _what;
};

// Opening needs a password that the password provider does not give.
class PdfPasswordException : public PdfException {
 public:
  using PdfException::PdfException;
};
