#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace tk {

// The one place of the process where errors that nobody caught end up:
// detached tasks, event handlers and the terminate hook report here, and
// start-up decides where they go by replacing the handler.
class ErrorRouter {
 public:
  using Handler = std::function<void(std::exception_ptr error, const QString& context)>;

  // Hands the error to the current handler on the calling thread. Never
  // throws: a handler that fails is logged and the error with it.
  static void report(std::exception_ptr error, const QString& context) noexcept;

  // Replaces the handler and gives back the one it replaced; an empty
  // handler restores the default, which is logWarning.
  static Handler setHandler(Handler handler);

  static void logWarning(std::exception_ptr error, const QString& context);

  // The error's text for diagnostics: what() of a standard exception.
  static QString describe(std::exception_ptr error);
};

}  // namespace tk
