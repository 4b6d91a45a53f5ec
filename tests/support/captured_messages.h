/*
 * Routes Qt's process-wide message handler into a list that can be searched by substring, with a
 * static pointer leading from the plain handler function to the living object.
 */
#pragma once

// Collects the lines written through qDebug/qInfo/qWarning while it lives,
// then puts the previous handler back.
#include <QStringList>
#include <QtGlobal>

namespace tk::test {

class CapturedMessages {
 public:
  CapturedMessages() : _previous(qInstallMessageHandler(&CapturedMessages::collect)) { current() = this; }
  CapturedMessages(const CapturedMessages&) = delete;
  CapturedMessages& operator=(const CapturedMessages&) = delete;
  ~CapturedMessages() {
    qInstallMessageHandler(_previous);
    current() = nullptr;
  }

  bool contains(const QString& part) const {
    for (const auto& line : lines) {
      if (line.contains(part)) return true;
    }
    return false;
  }

  QStringList lines;

 private:
  static CapturedMessages*& current() {
    static CapturedMessages* instance = nullptr;
    return instance;
  }
  // Takes messages of every type and doesn't pass them on, so the previous handler sees none of
  // them meanwhile.
  static void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (current()) current()->lines << message;
  }

  // Returned by the install call and needed by the destructor to undo it.
  QtMessageHandler _previous;
};

}  // namespace tk::test
