// The vorazo program: with --cleanup-data it deletes the application's data
// directory (the uninstaller runs it so) and exits; otherwise it opens the
// main window with the application and runs until the window closes.
#include "app_entry.h"
#include "runner/cleanup_data_directory.h"
#include "runner/engine_host_window.h"
#include "runner/executable_directory.h"
#include "runner/named_mutex.h"
#include "runner/qt_translations.h"
#include "runner/runner_application.h"
#include "toolkit/async/error_router.h"
#include "runner/translation_web_view.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

bool hasCleanupSwitch(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cleanup-data") == 0) return true;
  }
  return false;
}

void reportTerminationThenAbort() {
  tk::ErrorRouter::report(std::current_exception(), QStringLiteral("std::terminate"));
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  // Before any Qt application object: the clean-up creates no window.
  if (hasCleanupSwitch(argc, argv)) return CleanupDataDirectory(ResolveDataDirectory(ExecutableDirectory())) ? 0 : 1;

  std::set_terminate(reportTerminationThenAbort);
  translation_web_view::prepareApplication();
  RunnerApplication application(argc, argv);
  QtTranslations::install(application);
  // Held while the runner runs; a second instance is not refused.
  const NamedMutex instanceMutex(QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
                                     .filePath(QStringLiteral("QuorbelAppMutex.lock")));

  EngineHostWindow window(&vorazo_app_main);
  translation_web_view::install(window);
  if (!window.create(QStringLiteral("岚屿学册"), QPoint(10, 10), QSize(1280, 720))) return 1;
  application.exec();
  return 0;
}
