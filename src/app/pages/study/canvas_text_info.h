#pragma once

#include "folira/canvas_text_editor/canvas_draw_object_info.h"
#include "folira/canvas_text_editor/styled_character_runs.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

// A text box as the page painters draw it: its styled runs laid out at the
// box width, clipped to the box, centred on its offset and rotated.
class CanvasTextInfo final : public CanvasDrawObjectInfo {
 public:
  struct Fields {
    QString id;
    StyledCharacterList characters;
    QSizeF size;
    QPointF center;
    double radian = 0;
    qint64 version = 0;
  };

  explicit CanvasTextInfo(Fields fields) : fields(std::move(fields)) {}
  const QString& id() const override { return fields.id; }
  qint64 version() const override { return fields.version; }

  Fields fields;
};
