#pragma once

#include <QFrame>
#include <QRect>

#include <functional>
#include <vector>

enum class LayerMenuAction { rename, mergeDown, clear, remove };

// The per-layer menu of the layer panel: its items as the layer allows
// them, placed beside the "更多" button inside the window.
class LayerMenu : public QFrame {
 public:
  static constexpr int menuWidth = 220;

  struct Item {
    LayerMenuAction action;
    bool enabled;
  };
  // The items for a layer, in menu order; merging shows only when there
  // is a layer below.
  static std::vector<Item> itemsFor(bool locked, bool hasLayerBelow, bool canMerge, bool canDelete);
  // The menu's top left corner in window coordinates.
  static QPoint placement(const QRect& button, const QSize& window, bool showsMerge);

  LayerMenu(QWidget* window, const QRect& button, const std::vector<Item>& items,
            std::function<void(LayerMenuAction)> onAction);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
