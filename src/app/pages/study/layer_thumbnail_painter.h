#pragma once

#include "controllers/document_layer_controller.h"

#include <QSet>
#include <QSize>

#include <optional>

class QPainter;

// The small preview of what one layer holds on one page: a checkerboard,
// then the layer's objects (as placeholder cards), strokes and tapes of
// that page, fitted into the thumbnail and drawn in order of change.
class LayerThumbnailPainter {
 public:
  static constexpr QSize size{58, 42};

  LayerThumbnailPainter(const DocumentLayerObjects& bundle, std::optional<qint64> pageNumber,
                        QSet<QString> hiddenTapeIds = {});

  void paint(QPainter& painter, QSize area) const;
  // The content box of the page in stored coordinates; empty when the page
  // holds nothing of the layer.
  QRectF contentBounds() const;

  static void _paintCheckerboard(QPainter& painter, QSize area);

 private:
  const DocumentLayerObjects& _bundle;
  std::optional<qint64> _pageNumber;
  QSet<QString> _hiddenTapeIds;
};
