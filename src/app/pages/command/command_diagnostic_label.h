#pragma once

#include "pages/command/command_base.h"

#include <QString>

// The names of commands in diagnostic lines: a command's own label when it
// has one (a page edit shows which object it is), else its type name.
QString commandDiagnosticLabel(const CommandBase& command);
QString commandTypeName(const CommandBase& command);
// The labels of a group joined with ",".
QString commandGroupLabels(const CommandGroup& group);
