#pragma once

#include <QString>

// Writes the crash marker when the process dies of a fatal signal (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT): one line of JSON with the keys "type",
// "code" (the signal number), "address" (the faulting instruction),
// "module", "moduleOffset" and "occurredAtUtc". The handler only opens,
// writes and closes the file; everything it needs is prepared here. Then the
// handler that was installed before runs, or the signal's default action.
class CrashMarkerExceptionFilter {
 public:
  // Keeps the path (an empty one makes the handler write nothing) and, for
  // a path, installs the handlers once per process and takes a new picture
  // of the loaded modules.
  static void configure(const QString& path);

  // The modules loaded since configure() are named only after this.
  static void refreshModules();
};
