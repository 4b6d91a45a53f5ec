#pragma once

#include "database/models/draw_path.h"
#include "pages/study/state_machine/lasso_stroke_raster.h"

#include <QPicture>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <vector>

// The recorded picture of the selected strokes of one page, so that moving
// a large selection replays one picture instead of drawing every stroke
// again. It is recorded again only when what it was recorded from changed.
struct LassoStrokePreview {
  // What a picture was recorded from: the page's place and the paint flags,
  // then for each stroke its look and its point list by identity.
  struct Signature {
    QRectF pageRect;
    bool invertCanvasColors = false;
    bool darkMode = false;
    struct Stroke {
      QString id;
      qint64 lastUpdate;
      const void* points;
      QPointF origin;
      QRgb color;
      qint64 opacity;
      double baseStrokeWidth;
      bool operator==(const Stroke&) const = default;
    };
    std::vector<Stroke> strokes;
    bool operator==(const Signature&) const = default;
  };

  QSet<QString> strokeIds;
  // Added when the picture is drawn: moves applied since it was recorded.
  QPointF offset;
  // An applied transform was baked into the picture; the next paint takes
  // its inputs as the signature instead of recording again.
  bool retained = false;
  Signature signature;
  QPicture picture;
  // What a frame draws: the picture rasterised where it rests.
  LassoStrokeRaster raster;
};
