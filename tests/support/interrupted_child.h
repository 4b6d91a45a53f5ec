#pragma once

// The test side of the kill tests: runs of the interrupted_edit_child, each
// with its own data folder and temporary folder, handed to a child that
// forks them so that the application library is loaded once and not for
// every run.
#include "support/program_folder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace tk::test {

// How long a child may take to start or to answer.
constexpr int kInterruptedChildDeadlineMs = 20000;

// How a child is stopped: before a step of the edit, or after a delay in a
// loop of the edit and its inverse; neither lets it finish the edit. An
// edit without an inverse runs once in its loop and may end before the
// delay does.
struct Kill {
  std::optional<qint64> atStep;
  std::optional<int> afterMs;

  QString options() const {
    if (atStep) return QStringLiteral("--kill-at-step %1").arg(*atStep);
    if (afterMs) return QStringLiteral("--loop %1").arg(*afterMs);
    return {};
  }
  QString name() const {
    if (atStep) return QStringLiteral("killed before step %1").arg(*atStep);
    if (afterMs) return QStringLiteral("loop killed after %1 ms").arg(*afterMs);
    return QStringLiteral("not killed");
  }
};

// One run of the edit in a child, with its own data folder and temporary
// folder, where stroke backups of a killed page edit and the work folders
// of a killed import stay behind.
struct ChildRun {
  Kill kill;
  QTemporaryDir data;
  QTemporaryDir temporary;
  QByteArray answer;

  bool killed() const { return answer.contains("killed=1"); }
  bool succeeded() const { return answer.contains("killed=0 code=0"); }
  qint64 steps() const {
    const qsizetype at = answer.indexOf("steps=");
    return at < 0 ? 0 : answer.mid(at + 6).trimmed().toLongLong();
  }
};

// A child that forks the runs it is given, so that the application
// library is loaded once and not for every run.
class ChildServer {
 public:
  explicit ChildServer(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(fromProgramFolder(VORAZO_INTERRUPTED_EDIT_CHILD), {QStringLiteral("--serve")});
    process.waitForStarted(kInterruptedChildDeadlineMs);
  }
  ~ChildServer() {
    process.closeWriteChannel();
    process.waitForFinished(kInterruptedChildDeadlineMs);
  }

  void start(const QString& edit, ChildRun& run) {
    process.write(QStringLiteral("%1 %2 %3 %4\n")
                      .arg(run.temporary.path(), run.data.path(), edit, run.kill.options())
                      .toUtf8());
  }
  void finish(ChildRun& run) {
    while (!process.canReadLine() && process.waitForReadyRead(kInterruptedChildDeadlineMs)) {
    }
    run.answer = process.readLine();
  }

 private:
  QProcess process;
};

}  // namespace tk::test
