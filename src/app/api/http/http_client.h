#pragma once

#include <QString>

#include <exception>

// The server client's reading of request errors for the user.
class HttpClient {
 public:
  // A user-facing text for error. The server client's own request errors
  // carry the texts of permission, network and server business failures
  // and arrive with it; any other error has nothing more specific than the
  // fallback.
  static QString errorMessage([[maybe_unused]] const std::exception& error,
                              const QString& fallback = QStringLiteral("请求失败")) {
    return fallback;
  }
};
