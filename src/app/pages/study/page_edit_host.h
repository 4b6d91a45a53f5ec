#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// Where the page edits of a document pane run: the pane, which an edit
// leaves alone once it is off screen, and the pane's notice.
class PageEditHost {
 public:
  using Notice = std::function<void(const QString& text)>;

  PageEditHost(QWidget* pane, Notice showNotice) : _pane(pane), _showNotice(std::move(showNotice)) {}

  // None once the pane is gone.
  QWidget* pane() const { return _pane; }
  bool isShown() const { return _pane && _pane->isVisible(); }
  // A notice over the pane; a "[PageEdit] " debug line when the pane has
  // no notice; nothing once the pane is off screen.
  void showNotice(const QString& text) const;
  // "title：message" as a notice.
  void showMessage(const QString& title, const QString& message) const;

 private:
  QPointer<QWidget> _pane;
  Notice _showNotice;
};
