#pragma once

#include "pages/study/layer_drop_rule.h"
#include "pages/study/layer_menu.h"
#include "toolkit/rx/subscription.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class DocumentLayerController;
class DocumentLayerTile;
class QLabel;
class QToolButton;
class QVBoxLayout;

// The floating panel in which the user manages the layers of one canvas
// scope: add, make current, show and hide, lock, rename, merge down, clear,
// delete, and drag a tile to reorder or to merge into another layer. It
// owns no layer data: it rebuilds from the layer store at each revision.
class DocumentLayerPanel : public QFrame {
 public:
  // What the workspace does for the panel's heavier actions; each answers
  // whether it succeeded and reports failures itself.
  struct Actions {
    std::function<QCoro::Task<bool>(QString layerId)> mergeDown;
    std::function<QCoro::Task<bool>(QString layerId)> clear;
    std::function<QCoro::Task<bool>(QString layerId)> remove;
    std::function<void()> close;
    // The page of the scope in view, for the thumbnails.
    std::function<std::optional<qint64>()> pageInView;
  };

  DocumentLayerPanel(QWidget* parent, std::shared_ptr<DocumentLayerController> layers, QString filePathName,
                     Actions actions);
  ~DocumentLayerPanel() override;

  const QString& filePathName() const { return _filePathName; }
  // Fits the panel into a window of the given size.
  static QSize sizeFor(const QSize& window);
  // Repaints the thumbnails only.
  void refreshThumbnails();
  DocumentLayerTile* tileOf(const QString& layerId) const;
  // The drop preview's empty slot while a tile is dragged.
  QFrame* dropPlaceholder() const;

  QCoro::Task<> _handleMenuAction(LayerMenuAction action, QString layerId);
  // The drag's drop; none or the dragged layer itself does nothing.
  QCoro::Task<> _handleDrop(LayerDropPreview drop, QString draggedId);
  static bool canMergeDrag(const DocumentLayerController& layers, const QString& filePathName, const QString& draggedId,
                           const QString& targetId);

 private:
  void _rebuild();
  void _scheduleRebuild();
  void _showLayerMenu(const QString& layerId, QToolButton& button);
  QCoro::Task<> _ensureLoaded();
  void _startDrag(const QString& layerId, QPoint global);
  void _moveDrag(QPoint global);
  void _finishDrag(QPoint global);
  LayerDropPreview _resolveDropPreview(QPoint global) const;
  void _showDropPreview(const LayerDropPreview& preview);
  // Lays the rows out in the previewed order, sliding those that moved.
  void _arrangePreview();
  void _resetDragState();

  struct DragState {
    QString layerId;
    double grabOffsetY = 0;
    double tileHeight = 58;
    std::map<QString, LayerRowLayout> layouts;
    LayerDropPreview preview;
    QPointer<QLabel> lifted;
    // The empty slot where the dragged layer lands.
    QPointer<QFrame> placeholder;
    // The row numbers of the last arrangement, by entry key.
    std::map<QString, int> visibleIndices;
    bool dropInProgress = false;
  };

  std::shared_ptr<DocumentLayerController> _layers;
  QString _filePathName;
  Actions _actions;
  QVBoxLayout* _list;
  QWidget* _listHost;
  std::map<QString, QPointer<DocumentLayerTile>> _tiles;
  std::optional<DragState> _drag;
  QPointer<LayerMenu> _menu;
  bool _rebuildScheduled = false;
  bool _dark = false;
  tk::Subscription _revision;
};
