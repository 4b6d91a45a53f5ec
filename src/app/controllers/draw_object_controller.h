#pragma once

#include "database/models/e_position_type.h"
#include "models/text_or_picture_ex.h"
#include "database/models/text_or_picture_info.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

// The text and picture objects of the open study set, by canvas scope. Each
// write goes to the database first; memory and listeners follow only when
// it succeeded.
class DrawObjectController {
 public:
  virtual ~DrawObjectController() = default;

  // The stored record of the object, or none when its scope is not loaded
  // or holds no such object.
  virtual std::optional<TextOrPictureInfo> getDrawInfo(const QString& filePathName, const QString& id) const = 0;
  virtual QCoro::Task<bool> addDrawInfoAsync(TextOrPictureInfo object) = 0;
  // Rewrites the stored objects in one transaction; false, memory
  // unchanged, when it failed.
  virtual QCoro::Task<bool> updateDrawObjectsAsync(std::vector<TextOrPictureInfo> objects) = 0;
  virtual QCoro::Task<bool> deleteDrawInfoAsync(QString filePathName, QString id) = 0;
  // Stores a copy with this placement and a fresh update time.
  virtual QCoro::Task<bool> updateTransformAsync(QString id, QString filePathName, qint64 pageNumber,
                                                 EPositionType positionType, double height, double offsetX,
                                                 double offsetY, double radian, double width) = 0;
  // Text objects only; memory is put back when the write fails.
  virtual QCoro::Task<bool> updateTextAsync(StyledCharacterList chars, QString filePathName, QString id, double height,
                                            double width) = 0;
  // Pictures only.
  virtual QCoro::Task<bool> updateLockedAsync(QString id, QString filePathName, bool isLocked) = 0;
  // Drops what is loaded and reads the open scopes again.
  virtual QCoro::Task<void> reloadAsync() = 0;

  // The wrappers of a scope in load and insertion order; empty for an
  // unknown scope. Readers must not change them.
  virtual TextOrPictureExList getDocumentDrawInfo(const QString& filePathName) const = 0;
  // The scope's wrappers on that page, visible or not, of any position type.
  virtual TextOrPictureExList getPageDrawInfo(const QString& filePathName, qint64 pageNumber) const = 0;
  // Canvas-positioned objects whose rotated bounds meet the rectangle.
  virtual TextOrPictureExList queryCanvasObjects(const QString& filePathName, const QRectF& rect) = 0;
  // The axis-aligned box around the rotated object, centred on its offset.
  static QRectF canvasObjectBounds(const TextOrPictureInfo& record);
  // Makes exactly these wrappers the hidden ones (an empty list shows every
  // object again); the latest call of any tool decides.
  virtual void replaceUnVisible(TextOrPictureExList objects) = 0;

  // +1 on every change of what the objects look like or where they are.
  tk::Rx<qint64> drawObjectRevision{0};
};
