/*
 * Shows the translation page for the current search text over a small toolbar and keeps its
 * colours in step with the theme. A text arrives from the search controller through _setSearchText
 * and becomes a page in _loadUrl; _searchText holds what is wanted and _loadedSearchText what was
 * last requested, and their difference decides whether to load. The engine's first loadStarted
 * makes the tab ready, which enables the buttons and lets later texts load at once. Each
 * loadFinished applies the theme and catches up with a text that came too early.
 */
#include "webview/web_view_tab.h"

#include "controllers/web_view_search_controller.h"
#include "base/registered_controller.h"
#include "pages/study/cards/cards_view_palette.h"
#include "services/diagnostics/client_exception_monitor_service.h"
#include "webview/translation_address.h"
#include "webview/translation_web_page.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

constexpr char darkStyleId[] = "vorazo-translation-dark-style";
constexpr int toolbarHeight = 44;

void recordFailure(const QString& action) {
  ClientExceptionMonitorService::instance().recordBreadcrumb(action, QStringLiteral("webview"),
                                                             QStringLiteral("/study/detail"));
}

}  // namespace

QString WebViewTab::pageThemeScript(bool dark) {
  const QString id = QString::fromLatin1(darkStyleId);
  // The dark branch reuses the element that carries the id, so running it again after a load or
  // theme change never leaves two styles. The filter inverts the whole page; pictures and videos
  // get it a second time, which undoes the inversion and brings the hue round by 180 + 180 = 360
  // degrees, close to their own colours.
  const QString body =
      dark ? QStringLiteral(
                 "var style = document.getElementById('%1') || document.createElement('style');"
                 "style.id = '%1';"
                 "style.textContent = 'html { background: #fff !important; color-scheme: dark !important;"
                 " filter: invert(1) hue-rotate(180deg) !important; }"
                 " body { background: #fff !important; min-height: 100vh !important; }"
                 " img, picture, video { filter: invert(1) hue-rotate(180deg) !important; }';"
                 "if (!style.isConnected) (document.head || document.documentElement).appendChild(style);"
                 "document.documentElement.style.colorScheme = 'dark';")
                 .arg(id)
           : QStringLiteral(
                 "var style = document.getElementById('%1');"
                 "if (style) style.remove();"
                 "document.documentElement.style.colorScheme = 'light';"
                 "document.documentElement.style.backgroundColor = '';"
                 "if (document.body) document.body.style.backgroundColor = '';")
                 .arg(id);
  // The function scope keeps the variable out of the page's globals. An error is returned as text
  // instead of thrown, because _applyPageTheme tells success from failure by comparing the answer
  // with "ok".
  return QStringLiteral("(function() { try { %1 return 'ok'; } catch (error) { return String(error); } })()").arg(body);
}

WebViewTab::WebViewTab(QWidget* parent, QUrl address, QWebEngineProfile* profile)
    : QWidget(parent), _address(std::move(address)), _view(new QWebEngineView(this)) {
  setObjectName(QStringLiteral("web_view_tab"));
  auto* page = new TranslationWebPage(profile, _address, _view);
  page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
  page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  _view->setPage(page);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(_view, 1);
  layout->addWidget(_buildToolbar());

  // Both handlers are connected before the first load call below, so its start cannot be missed.
  // Readiness is set once and never taken back.
  connect(_view, &QWebEngineView::loadStarted, this, [this] {
    // The view exists once its first page starts: the bar works from then on.
    if (_isWebViewReady) return;
    _isWebViewReady = true;
    _colourToolbar();
  });
  // A failed load runs through the same steps as a good one, so a text still waiting is requested
  // even when the first page did not arrive.
  connect(_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
    if (!ok) qDebug().noquote() << QStringLiteral("加载错误: ") + QStringLiteral("页面未能载入");
    _applyPageTheme();
    // A text asked for while the first page was on its way is looked up now.
    if (_searchText != _loadedSearchText) _loadUrl(_searchText);
  });
  const auto searches = registeredController<WebViewSearchController>();
  _searchText = searches ? searches->searchText.value() : QString();
  // Marked as loaded before the load begins; otherwise loadFinished would see a difference and
  // request the same page twice.
  _loadedSearchText = _searchText;
  _view->load(translation_address::pageFor(_address, _searchText));
  // Should the current text be delivered again on subscribing, _setSearchText drops it as
  // unchanged. Without a controller the tab stays on the page for an empty text.
  if (searches) _searchTexts = searches->searchText.subscribe([this](const QString& text) { _setSearchText(text); });
  _colourToolbar();
}

QWidget* WebViewTab::_buildToolbar() {
  _toolbar = new QWidget(this);
  _toolbar->setObjectName(QStringLiteral("web_view_toolbar"));
  _toolbar->setFixedHeight(toolbarHeight);
  auto* row = new QHBoxLayout(_toolbar);
  // The one pixel on top keeps the buttons clear of the divider that paintEvent draws there.
  row->setContentsMargins(0, 1, 0, 0);
  row->setSpacing(8);
  row->addStretch(1);
  const auto button = [this, row](const char* name, const QString& glyph, const QString& tip) {
    auto* made = new QToolButton(_toolbar);
    made->setObjectName(QString::fromLatin1(name));
    made->setText(glyph);
    made->setToolTip(tip);
    made->setAutoRaise(true);
    made->setFixedSize(32, 32);
    row->addWidget(made);
    return made;
  };
  _back = button("web_view_back", QStringLiteral("‹"), QStringLiteral("后退"));
  _forward = button("web_view_forward", QStringLiteral("›"), QStringLiteral("前进"));
  _refresh = button("web_view_refresh", QStringLiteral("⟳"), QStringLiteral("刷新"));
  row->addStretch(1);
  connect(_back, &QToolButton::clicked, _view, &QWebEngineView::back);
  connect(_forward, &QToolButton::clicked, _view, &QWebEngineView::forward);
  // The page for the current text, not whatever page is shown.
  connect(_refresh, &QToolButton::clicked, this, [this] { _loadUrl(_searchText); });
  return _toolbar;
}

// Runs at construction, at the first loadStarted and on each palette change, so colours and the
// enabled state are always set together.
void WebViewTab::_colourToolbar() {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  for (QToolButton* button : {_back, _forward, _refresh}) {
    QPalette colours = button->palette();
    colours.setColor(QPalette::Active, QPalette::ButtonText, palette.textSecondary);
    colours.setColor(QPalette::Inactive, QPalette::ButtonText, palette.textSecondary);
    colours.setColor(QPalette::Disabled, QPalette::ButtonText, palette.textMuted);
    button->setPalette(colours);
    QFont font = button->font();
    font.setPixelSize(20);
    button->setFont(font);
    button->setEnabled(_isWebViewReady);
  }
}

void WebViewTab::_setSearchText(const QString& text) {
  if (text == _searchText) return;
  _searchText = text;
  // Before the view is ready the text is only remembered. If "a" is loading and "b" then "c"
  // arrive before loadStarted, loadFinished requests "c" alone.
  if (_isWebViewReady && text != _loadedSearchText) _loadUrl(text);
}

void WebViewTab::_loadUrl(const QString& text) {
  const QUrl page = translation_address::pageFor(_address, text);
  if (!page.isValid()) {
    qDebug().noquote() << QStringLiteral("翻译 WebView 加载失败: ") + QStringLiteral("地址无效");
    recordFailure(QStringLiteral("webview_load_failed"));
  } else {
    _view->load(page);
  }
  // Recorded for an invalid address too, so loadFinished does not try the same text again; the
  // refresh button still can, as it calls this method directly.
  _loadedSearchText = text;
}

bool WebViewTab::_isDark() const { return CardsViewPalette::of(*this).isDark; }

void WebViewTab::_applyPageTheme() {
  if (!_isWebViewReady || !isVisible()) return;
  const bool dark = _isDark();
  // The answer comes back later, perhaps after the tab is gone, hence the guarded pointer. The
  // theme is captured as it was when the script was sent, so what gets recorded is what the page
  // received, even if the palette has changed since.
  const QPointer<WebViewTab> self(this);
  _view->page()->runJavaScript(pageThemeScript(dark), [self, dark](const QVariant& answer) {
    if (!self) return;
    if (answer.toString() == QStringLiteral("ok")) {
      self->_appliedDarkTheme = dark;
      return;
    }
    qDebug().noquote() << QStringLiteral("翻译 WebView 夜间样式注入失败: ") + answer.toString().left(200);
    recordFailure(QStringLiteral("webview_dark_style_failed"));
  });
}

void WebViewTab::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) {
    _colourToolbar();
    // An empty _appliedDarkTheme equals neither true nor false, so until a script has succeeded
    // every palette change tries again. After that, a change that keeps the same darkness leaves
    // the page alone.
    if (_isWebViewReady && _appliedDarkTheme != _isDark()) _applyPageTheme();
  }
  QWidget::changeEvent(event);
}

void WebViewTab::paintEvent(QPaintEvent*) {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  QPainter painter(this);
  // Painted from back to front: the bar covers the background, and the divider covers the bar's
  // top row.
  painter.fillRect(rect(), palette.background);
  const QRect bar = _toolbar->geometry();
  painter.fillRect(bar, palette.surface);
  painter.fillRect(QRect(bar.left(), bar.top(), bar.width(), 1), palette.divider);
}
