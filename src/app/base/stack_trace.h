#pragma once

#include <QString>

#include <exception>
#include <typeinfo>

// Diagnostic texts of an error: C++ exceptions carry no stack of their own,
// so the stack is the one of the place that reports the error.
class StackTrace {
 public:
  // One frame a line, as the loader names them; at most 64 frames.
  static QString current();
  // The exception's type, demangled ("std::runtime_error").
  static QString typeName(std::exception_ptr error);
  // A type's name, demangled.
  static QString typeName(const std::type_info& type);
  // The exception's own text (what()), or its type's name for one that is
  // not a std::exception.
  static QString message(std::exception_ptr error);
};
