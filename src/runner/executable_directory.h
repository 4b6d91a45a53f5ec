#pragma once

#include <QString>

// The directory of the running executable, found without a QCoreApplication;
// empty when the system does not tell.
QString ExecutableDirectory();
