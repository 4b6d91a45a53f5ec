#include "runner/translation_web_view.h"

#include "composition_primer/composition_primer_module.h"
#include "controllers/web_view_environment.h"
#include "pages/study/cards/translation_web_view_factory.h"
#include "runner/program_module.h"
#include "webview/translation_web_view_module.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>

namespace {

QString modulePath() { return ProgramModulePath(translation_web_view_module::fileName); }

// Loaded once, on the first call; null when the module does not load.
translation_web_view_module::MakeWebView loadedMaker() {
  static const auto maker = reinterpret_cast<translation_web_view_module::MakeWebView>(
      ProgramModuleFunction(modulePath(), translation_web_view_module::makerSymbol));
  return maker;
}

// Without its module the window still shows, and the web view's first
// showing makes the window anew.
void primeCompositionOf(QWidget& window) {
  const auto maker = reinterpret_cast<composition_primer_module::MakePrimer>(ProgramModuleFunction(
      ProgramModulePath(composition_primer_module::fileName), composition_primer_module::makerSymbol));
  if (!maker) return;
  maker(&window)->setObjectName(QStringLiteral("web_view_composition_primer"));
}

// The headless platforms draw without OpenGL: a window primed for OpenGL
// composition there crashes at its first flush, and no web view could show.
bool platformComposesWithOpenGL() {
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

namespace translation_web_view {

void prepareApplication() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

void install(QWidget& window) {
  if (!platformComposesWithOpenGL() || !WebViewEnvironment::availableRuntimeVersion() ||
      !QFileInfo::exists(modulePath())) {
    return;
  }
  // Shown with the window, at no size: the window is made for OpenGL
  // composition before it first appears.
  primeCompositionOf(window);
  translation_web_view_factory::install([](QWidget* parent, const QString& userDataFolder) -> QWidget* {
    const auto maker = loadedMaker();
    return maker ? maker(parent, userDataFolder) : nullptr;
  });
}

}  // namespace translation_web_view
