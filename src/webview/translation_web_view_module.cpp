/*
 * Builds the translation tab behind one C-linkage function, reading the page's address afresh on
 * each call but sharing one engine profile between all tabs.
 */
#include "webview/translation_web_view_module.h"

#include "webview/translation_address.h"
#include "webview/web_view_tab.h"

#include <QCoreApplication>
#include <QWebEngineProfile>

namespace {

constexpr char userAgent[] =
    "Mozilla/5.0 (Linux; Android 10; Mobile) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/94.0.4606.61 Mobile "
    "Safari/537.36 MyApp/1.0";

// One profile for the run, keeping cookies and caches in the folder that
// start-up chose.
QWebEngineProfile* translationProfile(const QString& userDataFolder) {
  // The static is initialised once, so the folder of the first call holds for the whole process
  // and a later call's folder is ignored. The application object owns the profile, which therefore
  // outlives a single tab.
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

QWidget* vorazoMakeTranslationWebView(QWidget* parent, const QString& userDataFolder) {
  return new WebViewTab(parent, translation_address::fromEnvironment(), translationProfile(userDataFolder));
}
