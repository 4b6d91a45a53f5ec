#pragma once

#include "database/models/document_layer.h"
#include "database/models/draw_path.h"
#include "database/models/tape.h"
#include "database/models/text_or_picture_info.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What one layer of a surface holds, taken from the in-memory stores.
struct DocumentLayerObjects {
  std::vector<DrawPath> strokes;
  std::vector<TextOrPictureInfo> objects;
  std::vector<Tape> tapes;
};

// A message for the banner of the document pane. Each publication carries a
// new serial, so the same message shown twice notifies twice.
struct DocumentLayerInteractionHint {
  QString message;
  quint64 serial = 0;

  bool operator==(const DocumentLayerInteractionHint&) const = default;
};

enum class CurrentLayerEditState { unavailable, hidden, locked, ready };

// Whether new content may go onto the current layer of a surface.
struct CurrentLayerEditGuard {
  std::optional<QString> layerId;
  CurrentLayerEditState state = CurrentLayerEditState::unavailable;
  std::optional<QString> message;
};

// The drawing layers of the open documents and canvas scopes. Registered
// while a workspace is open; commands, tools, painters and the layer panel
// find it through the container. Queries read memory only and never load.
class DocumentLayerController {
 public:
  virtual ~DocumentLayerController() = default;

  // Top first; empty while the scope is not loaded.
  virtual const std::vector<DocumentLayer>& getLayers(const QString& filePathName) const = 0;
  // Bottom first: the order painters draw in.
  virtual std::vector<DocumentLayer> getLayersForPaint(const QString& filePathName) const = 0;
  virtual std::optional<DocumentLayer> getLayerById(const QString& filePathName, const QString& layerId) const = 0;
  // Content of a layer that is not loaded paints and can be hit.
  virtual bool isLayerVisible(const QString& layerId) const = 0;
  virtual bool isLayerLocked(const QString& layerId) const = 0;
  bool canHitTestLayer(const QString& layerId) const { return isLayerVisible(layerId) && !isLayerLocked(layerId); }
  // The scope's stored active layer is this one.
  virtual bool isCurrentLayer(const QString& filePathName, const QString& layerId) const = 0;
  bool shouldWarnLockedCurrentLayer(const QString& filePathName, const QString& layerId) const {
    return isCurrentLayer(filePathName, layerId) && isLayerLocked(layerId);
  }
  // Tells the user that the current layer is locked when it is this one.
  bool notifyIfLockedCurrentLayer(const QString& filePathName, const QString& layerId) {
    if (!shouldWarnLockedCurrentLayer(filePathName, layerId)) return false;
    showCurrentLayerLockedMessage();
    return true;
  }
  virtual CurrentLayerEditGuard getCurrentLayerEditGuard(const QString& filePathName) const = 0;
  // The current layer's id when it may be edited; otherwise publishes why
  // not (when there is a reason to tell) and gives none.
  virtual std::optional<QString> requireWritableLayerId(const QString& filePathName) = 0;
  virtual bool canDeleteLayer(const QString& filePathName, const QString& layerId) const = 0;
  // The layer directly below, or none.
  virtual std::optional<DocumentLayer> getMergeTarget(const QString& filePathName, const QString& layerId) const = 0;
  virtual bool canMergeLayerDown(const QString& filePathName, const QString& layerId) const = 0;

  // Empty lists when the layer holds nothing; never fails.
  virtual DocumentLayerObjects getLayerObjects(const QString& filePathName, const QString& layerId) const = 0;
  // Loads the scope's layers once, creating its default layer when it has
  // none; concurrent callers wait for the same load.
  virtual QCoro::Task<> ensureLayersLoadedAsync(QString filePathName) = 0;
  // The active layer, else the first editable one, else the first; none
  // while the scope's layers are not loaded.
  virtual std::optional<DocumentLayer> getCurrentLayer(const QString& filePathName) const = 0;

  // Changes; each answers false (none) when refused or when a write failed,
  // memory then unchanged.
  virtual QCoro::Task<std::optional<DocumentLayer>> addLayerAsync(QString filePathName) = 0;
  virtual QCoro::Task<bool> renameLayerAsync(QString filePathName, QString layerId, QString name) = 0;
  virtual QCoro::Task<bool> setLayerVisibleAsync(QString filePathName, QString layerId, bool visible) = 0;
  virtual QCoro::Task<bool> setLayerLockedAsync(QString filePathName, QString layerId, bool locked) = 0;
  // Every layer of the scope, top first.
  virtual QCoro::Task<bool> reorderLayersAsync(QString filePathName, QStringList layerIds) = 0;
  // False for an unknown layer or the scope's only layer, or a failed write.
  virtual QCoro::Task<bool> deleteLayerSnapshotAsync(QString filePathName, QString layerId) = 0;
  // Inserts at the layer's sortIndex (clamped); false, list unchanged, when a
  // write fails.
  virtual QCoro::Task<bool> insertLayerSnapshotAsync(QString filePathName, DocumentLayer layer) = 0;
  virtual QCoro::Task<bool> setCurrentLayerAsync(QString filePathName, QString layerId) = 0;
  // Moves the layer's content onto the layer below and deletes it; false when
  // there is none below, either layer is locked, or a write fails. A failed
  // merge leaves content and layers as they were.
  virtual QCoro::Task<bool> mergeLayerDownAsync(QString filePathName, QString layerId) = 0;
  // Drops every loaded layer and loads those of the open scopes again.
  virtual QCoro::Task<> reloadAsync() = 0;

  // Canvas views tell which scopes they show; reloads bring those back.
  virtual void registerActiveCanvasScope(const QString& filePathName) = 0;
  virtual void unregisterActiveCanvasScope(const QString& filePathName) = 0;

  void setPanelVisible(bool visible) { panelVisible.set(visible); }
  void showInteractionHint(const QString& message) { interactionHint.set({{message, ++_hintSerial}}); }
  void showCurrentLayerLockedMessage() { showInteractionHint(QStringLiteral("当前图层已锁定")); }
  void clearInteractionHint() { interactionHint.set(std::nullopt); }

  // Raised after every load and every stored change.
  tk::Rx<qint64> layerRevision{0};
  tk::Rx<bool> panelVisible{false};
  tk::Rx<std::optional<DocumentLayerInteractionHint>> interactionHint;

 private:
  quint64 _hintSerial = 0;
};
