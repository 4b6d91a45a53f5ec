#pragma once

#include <QFunctionPointer>
#include <QString>

// The function of that name in the module at the path, loaded and kept
// loaded for the rest of the run; null, with a warning that names the
// module and the loader's reason, when it does not load or lacks it.
QFunctionPointer ProgramModuleFunction(const QString& modulePath, const char* name);

// The path of the module of that file name beside the program.
QString ProgramModulePath(const char* fileName);
