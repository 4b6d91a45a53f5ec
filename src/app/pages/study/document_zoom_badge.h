#pragma once

#include "toolkit/rx/subscription.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class DocumentZoomFavoritesController;
class DocumentZoomOverlayController;
class QMenu;
class QToolButton;

// The pill at the top centre of a viewport after its zoom changed: the
// star of the zoom favourites, the real-size percentage with the list of
// favourites, and the zoom lock.
class DocumentZoomBadge : public QWidget {
 public:
  static constexpr int topOffset = 12;

  // What the badge shows and acts on; the document pane's own by default.
  struct Sources {
    std::shared_ptr<DocumentZoomOverlayController> overlay;
    std::shared_ptr<DocumentZoomFavoritesController> favorites;
    // Applies a favourite's real-size ratio.
    std::function<void(double realSizeRatio)> applyZoom;
    int topOffset = DocumentZoomBadge::topOffset;
  };

  DocumentZoomBadge(QWidget* parent, int viewport);
  DocumentZoomBadge(QWidget* parent, int viewport, Sources sources);

  void setViewport(int viewport);
  void refresh();
  // The ratio as a whole percentage between 1 % and 9999 %.
  static QString percentText(double realSizeRatio);
  // Null, with a notice, when there are no favourites.
  QMenu* buildFavoritesMenu();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QToolButton* _button(const QString& name);
  void _place();
  void _toggleFavorite();
  void _showFavorites();

  int _viewport;
  std::shared_ptr<DocumentZoomOverlayController> _overlay;
  std::shared_ptr<DocumentZoomFavoritesController> _favorites;
  std::function<void(double)> _applyZoom;
  int _topOffset;
  QToolButton* _star;
  QToolButton* _percent;
  QToolButton* _arrow;
  QToolButton* _lock;
  std::vector<tk::Subscription> _subscriptions;
};
