#pragma once

// The paint passes of a program's windows as its users wait for them: each
// update request a window gets, in which its backing store is painted from
// beginning to end on the UI thread, is timed where the application
// delivers it, in wall time and in the UI thread's CPU time, which a
// machine loaded by other work blurs far less. And screens of both device
// pixel ratios for the offscreen platform, so that one run paints at
// either.
#include "frame_times.h"
#include "thread_cpu_time.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

class PaintPassApplication : public QApplication {
 public:
  using QApplication::QApplication;

  struct Passes {
    FrameTimes wall;
    FrameTimes cpu;
  };
  // The passes since the last call.
  static Passes takePasses() { return std::exchange(_passes, {}); }
  static int passesSoFar() { return _count; }

  bool notify(QObject* receiver, QEvent* event) override {
    if (event->type() != QEvent::UpdateRequest || _inPass || !_isWindow(receiver))
      return QApplication::notify(receiver, event);
    _inPass = true;
    const double cpuBefore = threadCpuMs();
    QElapsedTimer pass;
    pass.start();
    const bool handled = QApplication::notify(receiver, event);
    _passes.wall.add(double(pass.nsecsElapsed()) / 1e6);
    _passes.cpu.add(threadCpuMs() - cpuBefore);
    ++_count;
    _inPass = false;
    return handled;
  }

 private:
  static bool _isWindow(QObject* receiver) {
    if (receiver->isWidgetType()) return static_cast<QWidget*>(receiver)->isWindow();
    return receiver->isWindowType();
  }

  static inline Passes _passes;
  static inline int _count = 0;
  static inline bool _inPass = false;
};

// Two screens side by side, the first of device pixel ratio 1 and the
// second of 2, for the offscreen platform; the file lives while this does.
class OffscreenScreensOfBothRatios {
 public:
  OffscreenScreensOfBothRatios() {
    QFile file(_dir.filePath(QStringLiteral("screens.json")));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(R"({"screens": [
      {"name": "ratio1", "x": 0, "y": 0, "width": 2560, "height": 1600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
      {"name": "ratio2", "x": 2560, "y": 0, "width": 2560, "height": 1600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}]})");
    _platform = "offscreen:configfile=" + file.fileName().toUtf8();
  }
  // The platform to ask for.
  const QByteArray& platform() const { return _platform; }

 private:
  QTemporaryDir _dir;
  QByteArray _platform = "offscreen";
};
