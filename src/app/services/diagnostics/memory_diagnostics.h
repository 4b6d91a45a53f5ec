#pragma once

#include "toolkit/channel/channel_value.h"
#include "toolkit/json/json.h"

#include <QCoroTask>
#include <QString>

// Labelled snapshots of the process's memory and of the large caches,
// recorded as breadcrumbs of the crash-report client, and the answer to a
// host's memory warning on "vorazo/memory_diagnostics".
class MemoryDiagnostics {
 public:
  // Builds the snapshot with the caller's data over it and records it;
  // returns at once.
  static void log(const QString& label, const tk::Json& data = tk::Json::object());
  // Installs the channel handler on the current engine's messenger; a second
  // call replaces it with itself.
  static QCoro::Task<> initializeAsync();

  static tk::Json _recordSnapshotAsync(const QString& label, const tk::Json& snapshot);
  static tk::Json _buildSnapshot(const tk::Json& data = tk::Json::object());
  static QCoro::Task<tk::ChannelValue> _handlePlatformCallAsync(QString method, tk::ChannelValue arguments);
  static tk::Json _normalizePlatformSnapshot(const tk::ChannelValue& arguments);

 private:
  static qint64 residentBytes();
};
