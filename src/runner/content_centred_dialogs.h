#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Dialogs that open as windows of their own over the main window keep the
// toolkit's placement, taken from the whole window's centre down to its
// content's, below the title strip, where the application's in-window
// dialogs and sheets appear too. A dialog that placed itself stays there.
class ContentCentredDialogs : public QObject {
 public:
  // Watches every dialog of the application while the window lives.
  ContentCentredDialogs(QWidget* window, QWidget* content);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool isOverWindow(const QWidget& dialog) const;
  void awaitPlacement(QWidget* dialog);
  void centreOverContent();

  QWidget* _window;
  QPointer<QWidget> _content;
  // The dialog being shown, until the toolkit has placed it.
  QPointer<QWidget> _placing;
};
