#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

// A request that reached the server and failed there: an error status, or
// a business failure inside an accepted answer.
class ApiRequestException : public std::runtime_error {
 public:
  ApiRequestException(QString message, std::optional<int> businessCode = std::nullopt,
                      std::optional<int> statusCode = std::nullopt,
                      std::optional<std::chrono::seconds> retryAfter = std::nullopt);

  const QString& message() const { return _message; }
  std::optional<int> businessCode() const { return _businessCode; }
  std::optional<int> statusCode() const { return _statusCode; }
  std::optional<std::chrono::seconds> retryAfter() const { return _retryAfter; }

 private:
  QString _message;
  std::optional<int> _businessCode;
  std::optional<int> _statusCode;
  std::optional<std::chrono::seconds> _retryAfter;
};
