/*
 * Keeps command groups in a vector whose back is the top, and notifies after the vector has
 * changed, so listeners receive the new length.
 */
#include "pages/command/my_stack.h"

#include "pages/command/command_diagnostic_label.h"

void MyStack::push(CommandGroup group) {
  _groups.push_back(std::move(group));
  changed.notify(length());
}

// The stack must not be empty; callers check isEmpty first.
CommandGroup MyStack::pop() {
  CommandGroup group = std::move(_groups.back());
  _groups.pop_back();
  changed.notify(length());
  return group;
}

std::vector<CommandGroup> MyStack::takeAll() {
  std::vector<CommandGroup> groups = std::exchange(_groups, {});
  // An already empty stack stays silent.
  if (!groups.empty()) changed.notify(length());
  return groups;
}

QString MyStack::toString() const {
  QStringList groups;
  for (const CommandGroup& group : _groups) groups << u'[' + commandGroupLabels(group) + u']';
  return u'[' + groups.join(QStringLiteral(", ")) + u']';
}
