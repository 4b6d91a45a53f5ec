#pragma once

#include <QIcon>

#include <span>

// The program's own icon, one drawn image per size, for every window of
// the process and the title strip.
class ApplicationIcon {
 public:
  static std::span<const int> sizes();
  static QIcon icon();
};
