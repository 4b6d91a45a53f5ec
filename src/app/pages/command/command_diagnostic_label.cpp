#include "pages/command/command_diagnostic_label.h"

#include <QStringList>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

QString commandTypeName(const CommandBase& command) {
  const char* mangled = typeid(command).name();
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                              &std::free);
  return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

QString commandDiagnosticLabel(const CommandBase& command) {
  const QString own = command.diagnosticLabel();
  return own.isEmpty() ? commandTypeName(command) : own;
}

QString commandGroupLabels(const CommandGroup& group) {
  QStringList labels;
  for (const auto& command : group) labels << commandDiagnosticLabel(*command);
  return labels.join(u',');
}
