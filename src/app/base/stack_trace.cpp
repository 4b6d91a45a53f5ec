/*
 * Produces the diagnostic texts for exceptions and for the current call stack. An exception_ptr
 * cannot be looked into directly, so typeName and message rethrow it and examine it inside the
 * handler; a null pointer gives empty text.
 */
#include "base/stack_trace.h"

#include <QStringList>

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

QString StackTrace::current() {
  void* frames[64];
  const int count = backtrace(frames, 64);
  // The symbols come as one allocated block, so freeing the array also frees the strings in it.
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
  if (!symbols) return {};
  QStringList lines;
  // The first frame is this function.
  for (int i = 1; i < count; ++i) lines.push_back(QString::fromLocal8Bit(symbols.get()[i]));
  return lines.join(u'\n');
}

QString StackTrace::typeName(std::exception_ptr error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (...) {
    // Null for an exception that did not come from C++, which is reported as "unknown".
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type == nullptr ? QStringLiteral("unknown") : typeName(*type);
  }
}

QString StackTrace::typeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                        &std::free);
  // When demangling fails there is no buffer to read, so the raw name is used.
  return QString::fromLatin1(status == 0 ? demangled.get() : type.name());
}

QString StackTrace::message(std::exception_ptr error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    return QString::fromUtf8(exception.what());
  } catch (...) {
    return typeName(error);
  }
}
