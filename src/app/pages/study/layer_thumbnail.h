#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class DocumentLayerController;

// The 58 x 42 preview of one layer on the page in view, with rounded
// corners; it paints from the layer store each time it is drawn.
class LayerThumbnail : public QWidget {
 public:
  LayerThumbnail(QWidget* parent, const DocumentLayerController& layers, QString filePathName, QString layerId,
                 std::function<std::optional<qint64>()> pageInView);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const DocumentLayerController& _layers;
  QString _filePathName;
  QString _layerId;
  std::function<std::optional<qint64>()> _pageInView;
};
