#pragma once

#include "pages/command/command_base.h"
#include "toolkit/rx/signal.h"

#include <QString>

#include <vector>

// A stack of command groups without a size limit; `changed` tells the
// screens that watch its length.
class MyStack {
 public:
  void push(CommandGroup group);
  CommandGroup pop();
  const CommandGroup& peek() const { return _groups.back(); }
  // Every group, oldest first; the stack is empty afterwards.
  std::vector<CommandGroup> takeAll();
  qsizetype length() const { return qsizetype(_groups.size()); }
  bool isEmpty() const { return _groups.empty(); }
  QString toString() const;

  tk::Signal<qsizetype> changed;

 private:
  std::vector<CommandGroup> _groups;
};
