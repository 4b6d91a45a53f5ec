#pragma once

#include <QApplication>

// The runner's application object: an exception that escapes an event
// handler goes to tk::ErrorRouter instead of ending the process. Its
// windows wear the application icon.
class RunnerApplication : public QApplication {
 public:
  RunnerApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};
