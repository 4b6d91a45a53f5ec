#pragma once

#include <QUrl>
#include <QWebEnginePage>

// The translation tab's page: it stays on the translation page's origin.
// A link the user follows elsewhere opens in the system browser, and
// nothing else leaves; pages open no windows and are granted no device.
// Console output is logged in debug builds only, cut short.
class TranslationWebPage : public QWebEnginePage {
 public:
  TranslationWebPage(QWebEngineProfile* profile, QUrl address, QObject* parent);

  // What a navigation request does: stay, go to the system browser, or
  // nothing.
  enum class Decision { allow, openOutside, refuse };
  static Decision decide(const QUrl& url, NavigationType type, bool isMainFrame, const QUrl& address);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                const QString& sourceId) override;

 private:
  QUrl _address;
};
