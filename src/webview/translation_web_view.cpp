#include "webview/translation_web_view.h"

#include "controllers/web_view_environment.h"
#include "pages/study/cards/translation_web_view_factory.h"
#include "webview/translation_address.h"
#include "webview/web_view_tab.h"

#include <QCoreApplication>
#include <QOpenGLWidget>
#include <QWebEngineProfile>

namespace {

constexpr char userAgent[] =
    "Mozilla/5.0 (Linux; Android 10; Mobile) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/94.0.4606.61 Mobile "
    "Safari/537.36 MyApp/1.0";

// One profile for the run, keeping cookies and caches in the folder that
// start-up chose.
QWebEngineProfile* translationProfile(const QString& userDataFolder) {
  static QWebEngineProfile* profile = [&] {
    auto* made = new QWebEngineProfile(QStringLiteral("translation"), QCoreApplication::instance());
    made->setPersistentStoragePath(userDataFolder);
    made->setCachePath(userDataFolder + QStringLiteral("/cache"));
    made->setHttpUserAgent(QString::fromLatin1(userAgent));
    return made;
  }();
  return profile;
}

}  // namespace

namespace translation_web_view {

void prepareApplication() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

void install(QWidget& window) {
  if (!WebViewEnvironment::availableRuntimeVersion()) return;
  // Shown with the window, at no size: the window is made for OpenGL
  // composition before it first appears.
  auto* primer = new QOpenGLWidget(&window);
  primer->setObjectName(QStringLiteral("web_view_composition_primer"));
  primer->setGeometry(0, 0, 0, 0);
  primer->setAttribute(Qt::WA_TransparentForMouseEvents);
  primer->lower();
  translation_web_view_factory::install([](QWidget* parent, const QString& userDataFolder) -> QWidget* {
    return new WebViewTab(parent, translation_address::fromEnvironment(), translationProfile(userDataFolder));
  });
}

}  // namespace translation_web_view
