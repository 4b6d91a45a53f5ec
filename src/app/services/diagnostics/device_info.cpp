/*
 * Fills a DeviceInfo from the running Linux system: QSysInfo and the standard library give names,
 * versions and the core count, /proc and sysfs the memory size and the vendor. The two file
 * readers fail differently: an unreadable vendor becomes empty text, while an unreadable memory
 * size throws out of query, so the caller gets no partial result.
 */
#include "services/diagnostics/device_info.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <stdexcept>
#include <thread>

namespace {

qint64 memTotalInKilobytes() {
  QFile meminfo(QStringLiteral("/proc/meminfo"));
  if (!meminfo.open(QIODevice::ReadOnly)) throw std::runtime_error("/proc/meminfo cannot be read");
  // MultilineOption makes ^ match at each line start, so the entry is found wherever it stands in
  // the file.
  static const QRegularExpression memTotal(QStringLiteral(R"(^MemTotal:\s+(\d+)\s+kB)"),
                                           QRegularExpression::MultilineOption);
  const QRegularExpressionMatch match = memTotal.match(QString::fromLatin1(meminfo.readAll()));
  if (!match.hasMatch()) throw std::runtime_error("/proc/meminfo holds no MemTotal");
  return match.captured(1).toLongLong();
}

QString systemVendor() {
  QFile vendor(QStringLiteral("/sys/class/dmi/id/sys_vendor"));
  return vendor.open(QIODevice::ReadOnly) ? QString::fromUtf8(vendor.readAll()).trimmed() : QString();
}

}  // namespace

DeviceInfo DeviceInfo::query() {
  DeviceInfo info;
  info.manufacturer = systemVendor();
  info.productName = QSysInfo::prettyProductName();
  info.computerName = QSysInfo::machineHostName();
  info.editionId = QSysInfo::productType();
  info.displayVersion = QSysInfo::productVersion();
  info.buildNumber = QSysInfo::kernelVersion();
  // The standard lets hardware_concurrency return 0 when the count is unknown.
  info.numberOfCores = int(std::thread::hardware_concurrency());
  // Whole megabytes, remainder dropped: 16316412 kB gives 15933.
  info.systemMemoryInMegabytes = memTotalInKilobytes() / 1024;
  return info;
}
