#pragma once

#include <QString>

// What the running computer tells about itself, for crash reports.
struct DeviceInfo {
  QString manufacturer;
  QString productName;
  QString computerName;
  QString editionId;
  QString displayVersion;
  QString buildNumber;
  int numberOfCores = 0;
  qint64 systemMemoryInMegabytes = 0;

  // Raises std::runtime_error when the system does not tell its memory.
  static DeviceInfo query();
};
