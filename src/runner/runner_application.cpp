#include "runner/runner_application.h"

#include "runner/application_icon.h"
#include "toolkit/async/error_router.h"

#include <QEvent>
#include <QMetaEnum>

RunnerApplication::RunnerApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The icon of every window of the process, the main window's title strip
  // and the desktop's task switcher.
  setWindowIcon(ApplicationIcon::icon());
  setDesktopFileName(QStringLiteral("vorazo"));
}

bool RunnerApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    const char* eventName = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    tk::ErrorRouter::report(std::current_exception(),
                            QStringLiteral("the %1 event of %2")
                                .arg(QLatin1String(eventName ? eventName : "unknown"),
                                     QLatin1String(receiver->metaObject()->className())));
    return false;
  }
}
