#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace tk {

// The one place above a window's content where overlays live: notices,
// dialogs, barriers. Every overlay covers the whole window, follows its
// size and stays above the content, the latest one on top. An overlay
// decides itself what input it takes: one that lets the page beneath stay
// usable sets Qt::WA_TransparentForMouseEvents.
class OverlayHost : public QObject {
 public:
  explicit OverlayHost(QWidget& window);

  // The host of the widget's window or of its nearest ancestor that has
  // one; null when there is none.
  static OverlayHost* of(const QWidget* widget);

  QWidget& window() const { return _window; }
  // Takes the overlay over and shows it on top.
  void insert(QWidget* overlay);
  // Hides the overlay and deletes it on a later turn of the event loop.
  void remove(QWidget* overlay);
  // From the bottom up.
  std::vector<QWidget*> overlays() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void keepOverlaysOnTop();

  QWidget& _window;
  std::vector<QPointer<QWidget>> _overlays;
};

}  // namespace tk
