#pragma once

#include "database/models/document_layer.h"
#include "database/models/draw_path.h"
#include "database/models/tape.h"
#include "database/models/text_or_picture_info.h"

#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

// What one layer of a surface holds, taken from the in-memory stores.
struct DocumentLayerObjects {
  std::vector<DrawPath> strokes;
  std::vector<TextOrPictureInfo> objects;
  std::vector<Tape> tapes;
};

// The drawing layers of the open documents and canvas scopes. Registered
// while a workspace is open; commands find it through the container.
class DocumentLayerController {
 public:
  virtual ~DocumentLayerController() = default;

  // Empty lists when the layer holds nothing; never fails.
  virtual DocumentLayerObjects getLayerObjects(const QString& filePathName, const QString& layerId) const = 0;
  // Loads the scope's layers once, creating its default layer when it has
  // none; concurrent callers wait for the same load.
  virtual QCoro::Task<> ensureLayersLoadedAsync(QString filePathName) = 0;
  // The active layer, else the first editable one, else the first; none
  // while the scope's layers are not loaded.
  virtual std::optional<DocumentLayer> getCurrentLayer(const QString& filePathName) const = 0;
  // False for an unknown layer or the scope's only layer, or a failed write.
  virtual QCoro::Task<bool> deleteLayerSnapshotAsync(QString filePathName, QString layerId) = 0;
  // Inserts at the layer's sortIndex (clamped); false, list unchanged, when a
  // write fails.
  virtual QCoro::Task<bool> insertLayerSnapshotAsync(QString filePathName, DocumentLayer layer) = 0;
  virtual QCoro::Task<bool> setCurrentLayerAsync(QString filePathName, QString layerId) = 0;
  // Moves the layer's content onto the layer below and deletes it; false when
  // there is none below, either layer is locked, or a write fails.
  virtual QCoro::Task<bool> mergeLayerDownAsync(QString filePathName, QString layerId) = 0;
  // Drops every loaded layer and loads those of the open scopes again.
  virtual QCoro::Task<> reloadAsync() = 0;

  // The scope's layers bottom first, hidden ones included; empty while
  // they are not loaded.
  virtual std::vector<DocumentLayer> getLayersForPaint(const QString& filePathName) const = 0;

  // +1 whenever a layer's visibility, lock, order or set changes.
  tk::Rx<qint64> layerRevision{0};
};
