/*
 * Answers each call with a fixed value, whatever the arguments. No call changes what a later one
 * returns, so calls may come in any order. The coroutines await nothing and so finish within the
 * call itself. A derived fake that overrides one method gets no matching change in the others:
 * giving getLayers a layer, for instance, leaves getLayerById empty.
 */
#pragma once

#include "controllers/document_layer_controller.h"

// A layer store that holds nothing and refuses every change; fakes derive
// from it and override what their test looks at.
class StubDocumentLayerController : public DocumentLayerController {
 public:
  // Returns a reference, so an override needs a list that outlives the call, as _none does;
  // getLayersForPaint returns by value and has no such need.
  const std::vector<DocumentLayer>& getLayers(const QString&) const override { return _none; }
  std::vector<DocumentLayer> getLayersForPaint(const QString&) const override { return {}; }
  std::optional<DocumentLayer> getLayerById(const QString&, const QString&) const override { return std::nullopt; }
  // Visible and unlocked are the answers even for ids that name no layer, so code that asks only
  // these two is not held back. It is requireWritableLayerId that yields no layer to write to.
  bool isLayerVisible(const QString&) const override { return true; }
  bool isLayerLocked(const QString&) const override { return false; }
  bool isCurrentLayer(const QString&, const QString&) const override { return false; }
  CurrentLayerEditGuard getCurrentLayerEditGuard(const QString&) const override { return {}; }
  std::optional<QString> requireWritableLayerId(const QString&) override { return std::nullopt; }
  bool canDeleteLayer(const QString&, const QString&) const override { return false; }
  std::optional<DocumentLayer> getMergeTarget(const QString&, const QString&) const override { return std::nullopt; }
  bool canMergeLayerDown(const QString&, const QString&) const override { return false; }
  DocumentLayerObjects getLayerObjects(const QString&, const QString&) const override { return {}; }
  // Completes without loading, so getLayers is still empty afterwards.
  QCoro::Task<> ensureLayersLoadedAsync(QString) override { co_return; }
  std::optional<DocumentLayer> getCurrentLayer(const QString&) const override { return std::nullopt; }
  QCoro::Task<std::optional<DocumentLayer>> addLayerAsync(QString) override { co_return std::nullopt; }
  QCoro::Task<bool> renameLayerAsync(QString, QString, QString) override { co_return false; }
  QCoro::Task<bool> setLayerVisibleAsync(QString, QString, bool) override { co_return false; }
  QCoro::Task<bool> setLayerLockedAsync(QString, QString, bool) override { co_return false; }
  QCoro::Task<bool> reorderLayersAsync(QString, QStringList) override { co_return false; }
  QCoro::Task<bool> deleteLayerSnapshotAsync(QString, QString) override { co_return false; }
  QCoro::Task<bool> insertLayerSnapshotAsync(QString, DocumentLayer) override { co_return false; }
  QCoro::Task<bool> setCurrentLayerAsync(QString, QString) override { co_return false; }
  QCoro::Task<bool> mergeLayerDownAsync(QString, QString) override { co_return false; }
  QCoro::Task<> reloadAsync() override { co_return; }
  void registerActiveCanvasScope(const QString&) override {}
  void unregisterActiveCanvasScope(const QString&) override {}

 private:
  // Nothing adds to it, and the reference from getLayers is valid only while the stub lives.
  std::vector<DocumentLayer> _none;
};
