/*
 * Extends a log line with optional details and an optional failure.
 */
#include "api/models/sync_log_tail.h"

#include "base/stack_trace.h"

QString withSyncLogTail(QString line, const QString& extra, std::exception_ptr error) {
  if (!extra.isEmpty()) line += QStringLiteral(", ") + extra;
  if (error) {
    // One arg call fills both places, so a "%2" inside the type name is not replaced.
    line += QStringLiteral(", errorType=%1, errorMessage=%2").arg(StackTrace::typeName(error), StackTrace::message(error));
  }
  return line;
}
