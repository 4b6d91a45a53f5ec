/*
 * Gives every document the same single unlocked layer, whose visibility the test switches with
 * setVisible, which raises layerRevision after the change.
 */
#pragma once

#include "support/stub_document_layer_controller.h"

// One writable layer named "layer", shown or hidden.
class OneLayerController : public StubDocumentLayerController {
 public:
  std::vector<DocumentLayer> getLayersForPaint(const QString&) const override {
    return {DocumentLayer{.id = "layer", .sortIndex = 0, .isVisible = visible, .isLocked = false}};
  }
  // An id other than "layer" counts as visible, even while the layer is hidden.
  bool isLayerVisible(const QString& layerId) const override { return layerId != "layer" || visible; }
  std::optional<QString> requireWritableLayerId(const QString&) override { return QStringLiteral("layer"); }
  void setVisible(bool shown) {
    visible = shown;
    layerRevision.set(layerRevision.value() + 1);
  }
  bool visible = true;
};
