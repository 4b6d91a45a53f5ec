#pragma once

#include "database/models/document_layer.h"

#include <QFrame>
#include <QTimer>

#include <functional>
#include <optional>

class QToolButton;

// How a tile looks beyond its layer: current, a merge target while a drag
// hovers it (allowed or not), or the lifted copy that follows the pointer.
enum class LayerTileLook { plain, current, mergeAllowed, mergeRefused, lifted };

// One row of the layer panel: handle, thumbnail, name with the "当前" pill,
// and the visibility, lock and "更多" buttons. A tap makes the layer
// current; a press held for pressDelayMs starts a drag.
class DocumentLayerTile : public QFrame {
 public:
  static constexpr int pressDelayMs = 180;

  struct Actions {
    std::function<void()> makeCurrent;
    std::function<void()> toggleVisible;
    std::function<void()> toggleLocked;
    std::function<void(QToolButton&)> showMenu;
    // Drag: started at the global point, moved, released.
    std::function<void(QPoint)> dragStarted;
    std::function<void(QPoint)> dragMoved;
    std::function<void(QPoint)> dragReleased;
  };

  // dark: the night colours of the workspace.
  DocumentLayerTile(QWidget* parent, const DocumentLayer& layer, bool current, bool dark, QWidget* thumbnail,
                    Actions actions);

  const QString& layerId() const { return _layerId; }
  void setLook(LayerTileLook look);
  LayerTileLook look() const { return _look; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString _layerId;
  bool _current;
  bool _dark;
  LayerTileLook _look = LayerTileLook::plain;
  Actions _actions;
  QTimer _pressTimer;
  QPoint _pressedAt;
  bool _dragging = false;
};
