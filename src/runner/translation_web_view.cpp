#include "runner/translation_web_view.h"

#include "controllers/web_view_environment.h"
#include "pages/study/cards/translation_web_view_factory.h"
#include "runner/executable_directory.h"
#include "webview/translation_web_view_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLWidget>

namespace {

QString modulePath() { return QDir(ExecutableDirectory()).filePath(QString::fromLatin1(translation_web_view_module::fileName)); }

// Loaded once, on the first call; null when the module does not load.
translation_web_view_module::MakeWebView loadedMaker() {
  static const auto maker = [] {
    QLibrary module(modulePath());
    return reinterpret_cast<translation_web_view_module::MakeWebView>(
        module.resolve(translation_web_view_module::makerSymbol));
  }();
  return maker;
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
  auto* primer = new QOpenGLWidget(&window);
  primer->setObjectName(QStringLiteral("web_view_composition_primer"));
  primer->setGeometry(0, 0, 0, 0);
  primer->setAttribute(Qt::WA_TransparentForMouseEvents);
  primer->lower();
  translation_web_view_factory::install([](QWidget* parent, const QString& userDataFolder) -> QWidget* {
    const auto maker = loadedMaker();
    return maker ? maker(parent, userDataFolder) : nullptr;
  });
}

}  // namespace translation_web_view
