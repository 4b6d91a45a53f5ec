/*
 * Keeps an embedded page on one origin. The engine asks acceptNavigationRequest before each
 * navigation; that passes the request to decide, which depends on nothing but its arguments, and
 * then carries out the verdict.
 */
#include "webview/translation_web_page.h"

#include "webview/translation_address.h"

#include <QDebug>
#include <QDesktopServices>

namespace {

constexpr int consoleLineLimit = 200;

}  // namespace

TranslationWebPage::TranslationWebPage(QWebEngineProfile* profile, QUrl address, QObject* parent)
    : QWebEnginePage(profile, parent), _address(std::move(address)) {
  // Camera, microphone, location and the like are never handed out.
  connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
    setFeaturePermission(origin, feature, PermissionDeniedByUser);
  });
}

TranslationWebPage::Decision TranslationWebPage::decide(const QUrl& url, NavigationType type, bool isMainFrame,
                                                        const QUrl& address) {
  // Origin is tested first, so a loopback http address stays inside. Elsewhere only a clicked
  // main-frame link over http or https goes out: a redirect to another host, a frame's link or a
  // clicked mailto: is refused.
  if (translation_address::isSameOrigin(url, address)) return Decision::allow;
  const bool web = url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http");
  return web && isMainFrame && type == NavigationTypeLinkClicked ? Decision::openOutside : Decision::refuse;
}

bool TranslationWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  const Decision decision = decide(url, type, isMainFrame, _address);
  // The view still gets false here, so it keeps its page while the browser opens the link.
  if (decision == Decision::openOutside) QDesktopServices::openUrl(url);
  return decision == Decision::allow;
}

QWebEnginePage* TranslationWebPage::createWindow(WebWindowType) { return nullptr; }

void TranslationWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                                  const QString&) {
#ifndef NDEBUG
  qDebug().noquote() << message.left(consoleLineLimit);
#else
  Q_UNUSED(message);
#endif
}
