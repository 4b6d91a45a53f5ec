/*
 * Draws one layer's preview in a widget of fixed size. Each paint fetches the layer's objects and
 * the page in view anew, so the widget holds no copy that could go stale, but it needs an update
 * to show a change.
 */
#include "pages/study/layer_thumbnail.h"

#include "controllers/document_layer_controller.h"
#include "pages/study/layer_thumbnail_painter.h"

#include <QPainter>
#include <QPainterPath>

LayerThumbnail::LayerThumbnail(QWidget* parent, const DocumentLayerController& layers, QString filePathName,
                               QString layerId, std::function<std::optional<qint64>()> pageInView)
    : QWidget(parent),
      _layers(layers),
      _filePathName(std::move(filePathName)),
      _layerId(std::move(layerId)),
      _pageInView(std::move(pageInView)) {
  setFixedSize(LayerThumbnailPainter::size);
  // Mouse presses pass through to the widget beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LayerThumbnail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 8, 8);
  painter.setClipPath(clip);
  // Kept in a local because the painter below holds only a reference to it.
  const DocumentLayerObjects bundle = _layers.getLayerObjects(_filePathName, _layerId);
  LayerThumbnailPainter(bundle, _pageInView ? _pageInView() : std::nullopt).paint(painter, size());
}
