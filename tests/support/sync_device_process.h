#pragma once

// A device of the two-device runs: sync_device_child in a process of its
// own, with settings, caches and temporary files in folders of its own,
// talking to the given loopback server. Commands go in one a line, and each
// is answered by one line; waits are bounded.
#include "support/fake_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

namespace tk::test {

class SyncDeviceProcess {
 public:
  static constexpr std::chrono::milliseconds answerBound{60000};

  SyncDeviceProcess(const QString& program, const FakeServer& server, double timingScale) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"config", "cache", "data", "tmp"}) QDir().mkpath(_home.filePath(folder));
    environment.insert("XDG_CONFIG_HOME", _home.filePath("config"));
    environment.insert("XDG_CACHE_HOME", _home.filePath("cache"));
    environment.insert("XDG_DATA_HOME", _home.filePath("data"));
    environment.insert("TMPDIR", _home.filePath("tmp"));
    _process.setProcessEnvironment(environment);
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.start(program, {server.base(), server.caFile(), QString::number(timingScale)});
    _process.waitForStarted(10000);
  }
  SyncDeviceProcess(const SyncDeviceProcess&) = delete;
  SyncDeviceProcess& operator=(const SyncDeviceProcess&) = delete;
  ~SyncDeviceProcess() {
    _process.closeWriteChannel();
    if (!_process.waitForFinished(10000)) _process.kill();
    _process.waitForFinished(2000);
  }

  void send(const QString& command) {
    _process.write((command + QLatin1Char('\n')).toUtf8());
    _process.waitForBytesWritten(10000);
  }
  // The next line the device wrote; empty when none came within the bound.
  QString awaitAnswer(std::chrono::milliseconds bound = answerBound) {
    const QDeadlineTimer deadline(bound);
    while (!_process.canReadLine()) {
      if (deadline.hasExpired() || _process.state() == QProcess::NotRunning) return {};
      _process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    return QString::fromUtf8(_process.readLine()).trimmed();
  }
  QString ask(const QString& command, std::chrono::milliseconds bound = answerBound) {
    send(command);
    return awaitAnswer(bound);
  }

 private:
  QTemporaryDir _home;
  QProcess _process;
};

}  // namespace tk::test
