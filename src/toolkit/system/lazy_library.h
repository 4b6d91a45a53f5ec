#pragma once

#include <QLibrary>
#include <QString>

namespace tk {

// A shared library the program opens where it first needs it rather than
// at its start: one the first frame does not use then costs the start
// neither its mapping nor the binding of its symbols. Opening or resolving
// throws std::runtime_error naming the library or the function.
class LazyLibrary {
 public:
  explicit LazyLibrary(const QString& fileName);

  template <typename Function>
  Function resolve(const char* name) {
    return reinterpret_cast<Function>(resolveAddress(name));
  }

 private:
  QFunctionPointer resolveAddress(const char* name);

  QLibrary _library;
};

}  // namespace tk

// A table of a library's functions lists them in an X-macro and declares
// one member per function, of the function's own type; its loader fills
// each member by name.
#define VORAZO_LAZY_FUNCTION_MEMBER(name) decltype(&::name) name;
#define VORAZO_LAZY_FUNCTION_RESOLVE(name) functions.name = library.resolve<decltype(&::name)>(#name);
// The table `Table` of the functions `list` names, resolved from the file
// `fileName`; opening or resolving throws as LazyLibrary does.
#define VORAZO_LAZY_FUNCTION_TABLE(Table, list, fileName)  \
  [] {                                                      \
    tk::LazyLibrary library(QStringLiteral(fileName));      \
    Table functions;                                        \
    list(VORAZO_LAZY_FUNCTION_RESOLVE)                      \
    return functions;                                       \
  }()
