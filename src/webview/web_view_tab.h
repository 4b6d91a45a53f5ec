#pragma once

#include "toolkit/rx/subscription.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QToolButton;
class QWebEngineProfile;
class QWebEngineView;

// The card panel's translation tab: the translation page for the text
// asked for, over a bar with back, forward and refresh. A new text loads
// its page once the view is ready; the same text again loads nothing. In
// the dark theme the page is darkened by a style put into it after every
// load and on every theme change.
class WebViewTab : public QWidget {
 public:
  // The script that puts in or takes out the dark style; it answers "ok",
  // or the error it met.
  static QString pageThemeScript(bool dark);

  WebViewTab(QWidget* parent, QUrl address, QWebEngineProfile* profile);

  bool isWebViewReady() const { return _isWebViewReady; }
  QWebEngineView* view() const { return _view; }
  std::optional<bool> appliedDarkTheme() const { return _appliedDarkTheme; }
  const QString& loadedSearchText() const { return _loadedSearchText; }

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _buildToolbar();
  void _colourToolbar();
  void _setSearchText(const QString& text);
  void _loadUrl(const QString& text);
  void _applyPageTheme();
  bool _isDark() const;

  QUrl _address;
  QWebEngineView* _view;
  QWidget* _toolbar = nullptr;
  QToolButton* _back = nullptr;
  QToolButton* _forward = nullptr;
  QToolButton* _refresh = nullptr;
  QString _searchText;
  QString _loadedSearchText;
  bool _isWebViewReady = false;
  std::optional<bool> _appliedDarkTheme;
  tk::Subscription _searchTexts;
};
