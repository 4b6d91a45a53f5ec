#pragma once

#include <QString>

// The calling thread's stack as text, one frame a line, for diagnostics.
class StackTrace {
 public:
  static QString current();
};
