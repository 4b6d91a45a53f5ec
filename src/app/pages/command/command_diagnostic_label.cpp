/*
 * Builds the names of commands for diagnostic lines, from single labels up to a joined group.
 */
#include "pages/command/command_diagnostic_label.h"

#include "base/stack_trace.h"

#include <QStringList>

#include <typeinfo>

// typeid on a reference to a polymorphic object gives its dynamic type, hence the derived
// command's name.
QString commandTypeName(const CommandBase& command) { return StackTrace::typeName(typeid(command)); }

QString commandDiagnosticLabel(const CommandBase& command) {
  const QString own = command.diagnosticLabel();
  return own.isEmpty() ? commandTypeName(command) : own;
}

QString commandGroupLabels(const CommandGroup& group) {
  QStringList labels;
  for (const auto& command : group) labels << commandDiagnosticLabel(*command);
  return labels.join(u',');
}
