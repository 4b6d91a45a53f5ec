#pragma once

#include "folira/canvas_text_editor/canvas_draw_object_info.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

// A picture as the page painters draw it: centred on its offset, rotated by
// its angle, never colour-inverted.
class CanvasPictureInfo final : public CanvasDrawObjectInfo {
 public:
  struct Fields {
    QString id;
    bool isLocked = false;
    // Inside the study set's folder; empty when the stored path left it.
    QString imagePath;
    QSizeF size;
    QPointF center;
    double radian = 0;
    qint64 version = 0;
  };

  explicit CanvasPictureInfo(Fields fields) : fields(std::move(fields)) {}
  const QString& id() const override { return fields.id; }
  qint64 version() const override { return fields.version; }

  Fields fields;
};
