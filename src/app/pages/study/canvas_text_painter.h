#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"
#include "pages/study/canvas_draw_object_painter.h"

#include <QString>

// A text box: its runs laid out at the box width, drawn scaled by `scale`
// (the box and the characters together, as during a resize) and clipped to
// the scaled box. Layouts come from the shared paragraph cache, keyed by
// the object's id and version.
class CanvasTextPainter final : public CanvasDrawObjectPainter {
 public:
  struct Text {
    QString id;
    StyledCharacterList runs;
    qint64 version = 0;
  };

  CanvasTextPainter(Text text, QSizeF size, bool invertCanvasColors = false, double scale = 1)
      : CanvasDrawObjectPainter(size), _text(std::move(text)), _invertCanvasColors(invertCanvasColors), _scale(scale) {}

  void paint(QPainter& canvas, QPointF topLeft) const override;
  void setScale(double scale) { _scale = scale; }
  double scale() const { return _scale; }
  void setInvertCanvasColors(bool invert) { _invertCanvasColors = invert; }

 private:
  Text _text;
  bool _invertCanvasColors;
  double _scale;
};
