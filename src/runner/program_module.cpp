/*
 * Resolves functions from shared libraries by name and builds paths to libraries in the
 * executable's directory.
 */
#include "runner/program_module.h"

#include "runner/executable_directory.h"

#include <QDebug>
#include <QDir>
#include <QLibrary>

QFunctionPointer ProgramModuleFunction(const QString& modulePath, const char* name) {
  // Destroying a QLibrary does not unload its library, so the returned pointer outlives this
  // local.
  QLibrary module(modulePath);
  const QFunctionPointer function = module.resolve(name);
  if (!function) {
    qWarning().noquote() << "No" << name << "from the module" << modulePath << "-" << module.errorString();
  }
  return function;
}

QString ProgramModulePath(const char* fileName) {
  return QDir(ExecutableDirectory()).filePath(QString::fromLatin1(fileName));
}
