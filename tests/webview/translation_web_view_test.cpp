/*
 * Tests the translation page from its address up to the tab that shows it. The first tests call
 * plain functions that build and accept addresses, decide on navigations and produce the theme
 * script. The last two drive a real web engine, where page starts and script answers arrive later,
 * so they poll with eventually(). Their address is a loopback port, and they need no server,
 * because one sets its page content by hand and the other looks only at the address the view has
 * been given.
 */
#include "webview/translation_address.h"
#include "webview/translation_web_page.h"
#include "webview/web_view_tab.h"

#include "controllers/web_view_search_controller.h"
#include "toolkit/di/container.h"

#include "support/eventually.h"
#include "theme/app_theme.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Set before the engine starts: it draws without a GPU here, and as root
// (in a container) it cannot use its sandbox.
const bool engineEnvironment = [] {
  // An initialiser at namespace scope runs before main(), and so before a test can create a
  // profile and start the engine.
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  return true;
}();

using Decision = TranslationWebPage::Decision;

const QUrl address(QStringLiteral("https://translate.example.org"));

TEST(TranslationAddress, ThePageCarriesTheTextAsAUriComponent) {
  // The escaping is that of JavaScript's encodeURIComponent: letters, digits and -_.!~*'() stay,
  // the rest becomes UTF-8 bytes in percent form. A bare & or # would end the query value early,
  // and a bare + could be read as a space. An empty text still yields the parameter.
  const std::vector<std::pair<QString, QString>> cases = {
      {"", "https://translate.example.org/m/trans?from=en&to=zh&query="},
      {"a b&c#d", "https://translate.example.org/m/trans?from=en&to=zh&query=a%20b%26c%23d"},
      {"矩阵", "https://translate.example.org/m/trans?from=en&to=zh&query=%E7%9F%A9%E9%98%B5"},
      {"it's (a)-_.!~*", "https://translate.example.org/m/trans?from=en&to=zh&query=it's%20(a)-_.!~*"},
      {"100%+=?/", "https://translate.example.org/m/trans?from=en&to=zh&query=100%25%2B%3D%3F%2F"},
  };
  for (const auto& [text, page] : cases)
    EXPECT_EQ(translation_address::pageFor(address, text).toString(QUrl::FullyEncoded), page) << text.toStdString();
}

TEST(TranslationAddress, OnlyHttpsOrLoopbackHttpServesThePage) {
  const std::vector<std::pair<QString, bool>> cases = {
      {"https://translate.example.org", true}, {"http://127.0.0.1:8123", true},  {"http://localhost:9", true},
      {"http://[::1]:9", true},                {"http://translate.example.org", false},
      {"ftp://127.0.0.1", false},              {"file:///etc/passwd", false},    {"", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& [text, acceptable] : cases)
    EXPECT_EQ(translation_address::isAcceptable(QUrl(text)), acceptable) << text.toStdString();
  // An address that is set but not acceptable must not be used as it stands. The result has to be
  // an https one instead.
  qputenv("VORAZO_TRANSLATION_URL", "http://translate.example.org");
  EXPECT_EQ(translation_address::fromEnvironment().scheme(), "https") << "a plain-http address falls back";
  // The environment belongs to the whole process, so a value left behind would reach later tests.
  qunsetenv("VORAZO_TRANSLATION_URL");
}

TEST(TranslationWebPage, NavigationStaysOnTheTranslationOrigin) {
  using Page = QWebEnginePage;
  // An origin is scheme, host and port together. Upper case in the host and an explicit 443 change
  // nothing, while port 8443 or plain http makes it foreign. Foreign web pages open outside only
  // after a link click in the main frame. Redirects, embedded frames and other navigations are
  // refused, and so are file and mailto links even when clicked.
  const struct {
    const char* url;
    Page::NavigationType type;
    bool mainFrame;
    Decision decision;
  } cases[] = {
      {"https://translate.example.org/m/trans?query=x", Page::NavigationTypeTyped, true, Decision::allow},
      {"https://TRANSLATE.example.org:443/other", Page::NavigationTypeLinkClicked, true, Decision::allow},
      {"https://translate.example.org:8443/", Page::NavigationTypeLinkClicked, true, Decision::openOutside},
      {"http://translate.example.org/", Page::NavigationTypeLinkClicked, true, Decision::openOutside},
      {"https://elsewhere.example.com/", Page::NavigationTypeLinkClicked, true, Decision::openOutside},
      {"https://elsewhere.example.com/", Page::NavigationTypeRedirect, true, Decision::refuse},
      {"https://ads.example.com/frame", Page::NavigationTypeLinkClicked, false, Decision::refuse},
      {"https://elsewhere.example.com/", Page::NavigationTypeOther, true, Decision::refuse},
      {"file:///etc/passwd", Page::NavigationTypeLinkClicked, true, Decision::refuse},
      {"mailto:someone@example.com", Page::NavigationTypeLinkClicked, true, Decision::refuse},
  };
  for (const auto& navigation : cases)
    EXPECT_EQ(TranslationWebPage::decide(QUrl(navigation.url), navigation.type, navigation.mainFrame, address),
              navigation.decision)
        << navigation.url;
}

TEST(WebViewTab, TheDarkStyleScriptPutsInAndTakesOutOneStyleAndAnswersOk) {
  // Only the script's text is looked at here. The next test runs it in a page and counts the style
  // elements.
  const QString dark = WebViewTab::pageThemeScript(true);
  EXPECT_TRUE(dark.contains("vorazo-translation-dark-style"));
  EXPECT_TRUE(dark.contains("invert(1) hue-rotate(180deg)"));
  EXPECT_TRUE(dark.contains("return 'ok'"));
  EXPECT_TRUE(WebViewTab::pageThemeScript(false).contains("style.remove()"));
}

TEST(WebViewTab, ThePageIsDarkenedWhenTheThemeTurnsDarkAndRestoredWhenItTurnsLight) {
  // Declared before the window so that it is destroyed after it: a web page must be gone before
  // its profile is.
  QWebEngineProfile profile;
  QWidget window;
  auto* tab = new WebViewTab(&window, QUrl(QStringLiteral("http://127.0.0.1:9")), &profile);
  (new QVBoxLayout(&window))->addWidget(tab);
  // Building the tab does not start the web view. It becomes ready only after the window is shown
  // below.
  EXPECT_FALSE(tab->isWebViewReady());
  EXPECT_FALSE(window.findChild<QToolButton*>("web_view_back")->isEnabled()) << "no history before the view";
  window.resize(360, 600);
  window.show();
  ASSERT_TRUE(tk::test::eventually([&] { return tab->isWebViewReady(); }, "the view to start its page"));
  EXPECT_TRUE(window.findChild<QToolButton*>("web_view_refresh")->isEnabled());
  // A page of the translation origin, shown without a server.
  tab->view()->setHtml("<html><head></head><body>page</body></html>", QUrl(QStringLiteral("http://127.0.0.1:9/m/trans")));
  // Waiting for the light theme to be applied first gives the count of 0 a meaning: the script has
  // run and left no style behind.
  ASSERT_TRUE(tk::test::eventually([&] { return tab->appliedDarkTheme() == false; }, "the light page theme"));
  // Asks the page itself how many dark styles it holds. The script's answer comes through a
  // callback, so the function waits for it, and without one it returns -1, which matches none of
  // the expected counts.
  const auto styleCount = [&] {
    std::optional<int> count;
    tab->view()->page()->runJavaScript(
        "document.querySelectorAll('#vorazo-translation-dark-style').length",
        [&count](const QVariant& answer) { count = answer.toInt(); });
    tk::test::eventually([&] { return count.has_value(); }, "the page's answer");
    return count.value_or(-1);
  };
  EXPECT_EQ(styleCount(), 0);
  // The theme is applied to the window, not to the tab, so the tab has to notice the change by
  // itself.
  AppTheme::apply(window, true);
  ASSERT_TRUE(tk::test::eventually([&] { return tab->appliedDarkTheme() == true; }, "the dark page theme"));
  EXPECT_EQ(styleCount(), 1) << "one style, without a reload";
  AppTheme::apply(window, false);
  ASSERT_TRUE(tk::test::eventually([&] { return tab->appliedDarkTheme() == false; }, "the light theme again"));
  // Zero again shows that the style element is taken out and not merely overridden by a second
  // one.
  EXPECT_EQ(styleCount(), 0);
}

TEST(WebViewTab, ATextAskedForBeforeTheViewStartedIsLookedUpOnceItHas) {
  auto& container = tk::Container::instance();
  // The container is shared by the whole process. The controller is put there before the tab is
  // built, so it is in place from the tab's first moment.
  const auto searches = container.put(std::make_shared<WebViewSearchController>());
  QWebEngineProfile profile;
  QWidget window;
  auto* tab = new WebViewTab(&window, QUrl(QStringLiteral("http://127.0.0.1:9")), &profile);
  (new QVBoxLayout(&window))->addWidget(tab);
  // The view has not started yet, so the text has to be kept until there is a page to load it
  // into.
  searches->searchText.set(QStringLiteral("asked early"));
  EXPECT_FALSE(tab->isWebViewReady());
  window.resize(360, 600);
  window.show();
  // query() decodes %20 to a space, hence the plain text here. Only the view's address is
  // compared, so no page has to be served.
  EXPECT_TRUE(tk::test::eventually([&] { return tab->view()->url().query().endsWith("query=asked early"); },
                                   "the page of the text"))
      << tab->view()->url().toString().toStdString();
  // Taken out again so that later tests in this process do not meet this controller and its text.
  container.remove<WebViewSearchController>(true);
}

}  // namespace
