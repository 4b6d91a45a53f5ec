/*
 * Keeps one process-wide handler behind a mutex and passes reported errors to it, or logs them as
 * warnings when none is set. If the handler or the logging throws, report() writes both errors to
 * the Qt log.
 */
#include "toolkit/async/error_router.h"

#include <QtGlobal>

#include <mutex>

namespace tk {

namespace {

struct Route {
  std::mutex mutex;
  ErrorRouter::Handler handler;
};

Route& route() {
  static Route instance;
  return instance;
}

// Returns a copy, so that the handler runs without the lock and may itself call report() or
// setHandler() without a deadlock.
ErrorRouter::Handler currentHandler() {
  std::lock_guard guard(route().mutex);
  return route().handler;
}

}  // namespace

void ErrorRouter::report(std::exception_ptr error, const QString& context) noexcept {
  try {
    if (auto handler = currentHandler()) {
      handler(error, context);
      return;
    }
    logWarning(error, context);
  } catch (...) {
    qWarning("ErrorRouter: the error handler failed (%s) while handling: %s: %s",
             qUtf8Printable(describe(std::current_exception())), qUtf8Printable(context),
             qUtf8Printable(describe(error)));
  }
}

ErrorRouter::Handler ErrorRouter::setHandler(Handler handler) {
  std::lock_guard guard(route().mutex);
  return std::exchange(route().handler, std::move(handler));
}

void ErrorRouter::logWarning(std::exception_ptr error, const QString& context) {
  qWarning("Uncaught error in %s: %s", qUtf8Printable(context), qUtf8Printable(describe(error)));
}

QString ErrorRouter::describe(std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined, so it is answered first.
  if (!error) return QStringLiteral("no error");
  try {
    // An exception_ptr gives no access to its object; throwing it again lets the catch clauses
    // sort it by type.
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    return QString::fromUtf8(exception.what());
  } catch (...) {
    return QStringLiteral("an exception that is not a std::exception");
  }
}

}  // namespace tk
