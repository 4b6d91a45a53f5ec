#pragma once

#include "api/models/support_info.h"

#include <QCoroTask>

// Where the support contacts come from: the server's answer, else the copy
// stored on this device, else the built-in defaults. Never raises.
class SupportContactLoader {
 public:
  static QCoro::Task<SupportInfo> loadAsync();
};
