#pragma once

#include <QString>

// A document the user picked: its path and its name as the dialog gave it.
struct DevicePdfPickResult {
  QString file;
  QString displayName;
};
