#pragma once

#include "toolkit/ui/overlay_placement.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>
#include <vector>

namespace tk {

// The one place above a window's content where overlays live, the latest
// one on top and every one above content added later.
//
// A window overlay (notice, dialog, barrier) covers the whole window and
// follows its size; it decides itself what input it takes: one that lets
// the page beneath stay usable sets Qt::WA_TransparentForMouseEvents.
//
// An anchored overlay (picker, floating tool bar, popover) has its own size
// (its size hint, or its size when it has none) and stands beside an anchor
// widget or rectangle, flipped and moved to stay inside the window; it
// follows the window's size and the anchor widget's moves and resizes, its
// ancestors' included. Input outside it reaches the widgets beneath: the
// host itself takes none.
class OverlayHost : public QObject {
 public:
  explicit OverlayHost(QWidget& window);

  // The host of the widget's window or of its nearest ancestor that has
  // one; null when there is none.
  static OverlayHost* of(const QWidget* widget);
  // Covers the context's window with the overlay: through the window's
  // host when it has one, else as a child of the window raised on top.
  static void coverWindow(const QWidget& context, QWidget* overlay);
  // What the context's overlays cover, in whose coordinates they are
  // placed: its host's window (or, from the top-level window, the host's
  // within it), else the context's window. The two differ by
  // whatever the top-level window shows around the app, as a title strip.
  static QWidget& coveredArea(const QWidget& context);

  QWidget& window() const { return _window; }
  // Takes the overlay over and shows it on top, covering the window.
  void insert(QWidget* overlay);
  // Takes the overlay over and shows it on top beside anchor, a widget
  // inside the window. Once the anchor is gone the overlay stays where it was.
  void insertAnchored(QWidget* overlay, QWidget& anchor, OverlayPlacement placement = {});
  // The same beside a rectangle in the window's coordinates.
  void insertAnchored(QWidget* overlay, const QRect& anchor, OverlayPlacement placement = {});
  // Hides the overlay and deletes it on a later turn of the event loop.
  void remove(QWidget* overlay);
  // From the bottom up.
  std::vector<QWidget*> overlays() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Anchor {
    QPointer<QWidget> widget;
    QRect rect;  // the widget's latest rectangle, in the window's coordinates
    OverlayPlacement placement;
  };
  struct Shown {
    QPointer<QWidget> overlay;
    std::optional<Anchor> anchor;  // none: covers the window
  };

  void show(QWidget* overlay, std::optional<Anchor> anchor);
  void watchAnchorChain(QWidget& anchor);
  void place(Shown& shown);
  void placeAll();
  void keepOverlaysOnTop();

  QWidget& _window;
  std::vector<Shown> _overlays;
};

}  // namespace tk
