#pragma once

// Collects the lines (and apart, the warning lines) written while it lives, then puts the previous
// message handler back. One at a time.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tk::test {

class CapturedLog {
 public:
  CapturedLog() : _previous(qInstallMessageHandler(&collect)) { active() = this; }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  ~CapturedLog() {
    qInstallMessageHandler(_previous);
    active() = nullptr;
  }

  QStringList warnings;
  QStringList lines;

 private:
  static CapturedLog*& active() {
    static CapturedLog* current = nullptr;
    return current;
  }
  static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && active()) active()->warnings << message;
    if (active()) active()->lines << message;
    if (active() && active()->_previous) active()->_previous(type, context, message);
  }

  QtMessageHandler _previous;
};

}  // namespace tk::test
