#pragma once

#include "controllers/document_active_layer_ids.h"
#include "controllers/document_layer_controller.h"
#include "database/models/study_document.h"
#include "database/models/study_set.h"
#include "database/repos/document_layer_repos.h"
#include "toolkit/async/shared_task.h"

#include <functional>
#include <map>
#include <memory>

class DrawController;
class DrawObjectController;
class TapeController;

// The layer store of one open study set: per canvas scope the ordered
// layers, top first, as stored. Every change writes first and changes
// memory only when every write of it succeeded; a change whose later write
// fails puts back what its earlier writes changed. Runs on the UI event
// loop; its coroutines keep it alive, so it must be owned by a shared_ptr.
class DocumentLayerStore : public DocumentLayerController, public std::enable_shared_from_this<DocumentLayerStore> {
 public:
  // The content stores and what the set's documents are; by default found
  // in the container when used (absent stores hold no content).
  struct Collaborators {
    std::function<std::shared_ptr<DrawController>()> drawController;
    std::function<std::shared_ptr<DrawObjectController>()> drawObjectController;
    std::function<std::shared_ptr<TapeController>()> tapeController;
    // Asked when the layers of every document of the set are loaded.
    std::function<QCoro::Task<std::vector<StudyDocument>>()> documents;
    // Repaints what shows the scope.
    std::function<void(const QString&)> refreshDocument;

    static Collaborators fromContainer(const StudySet& studySet);
  };

  explicit DocumentLayerStore(StudySet studySet);
  DocumentLayerStore(StudySet studySet, Collaborators collaborators);

  // Loads the layers of every document of the set, not awaited.
  void onInit();
  // Every document of the set has its layers once this ends.
  QCoro::Task<> loadCurrentDocumentsAsync();

  const std::vector<DocumentLayer>& getLayers(const QString& filePathName) const override;
  std::vector<DocumentLayer> getLayersForPaint(const QString& filePathName) const override;
  std::optional<DocumentLayer> getLayerById(const QString& filePathName, const QString& layerId) const override;
  bool isLayerVisible(const QString& layerId) const override;
  bool isLayerLocked(const QString& layerId) const override;
  bool isCurrentLayer(const QString& filePathName, const QString& layerId) const override;
  CurrentLayerEditGuard getCurrentLayerEditGuard(const QString& filePathName) const override;
  std::optional<QString> requireWritableLayerId(const QString& filePathName) override;
  bool canDeleteLayer(const QString& filePathName, const QString& layerId) const override;
  std::optional<DocumentLayer> getMergeTarget(const QString& filePathName, const QString& layerId) const override;
  bool canMergeLayerDown(const QString& filePathName, const QString& layerId) const override;
  DocumentLayerObjects getLayerObjects(const QString& filePathName, const QString& layerId) const override;
  std::optional<DocumentLayer> getCurrentLayer(const QString& filePathName) const override;

  QCoro::Task<> ensureLayersLoadedAsync(QString filePathName) override;
  QCoro::Task<> reloadAsync() override;
  QCoro::Task<std::optional<DocumentLayer>> addLayerAsync(QString filePathName) override;
  QCoro::Task<bool> renameLayerAsync(QString filePathName, QString layerId, QString name) override;
  QCoro::Task<bool> setLayerVisibleAsync(QString filePathName, QString layerId, bool visible) override;
  QCoro::Task<bool> setLayerLockedAsync(QString filePathName, QString layerId, bool locked) override;
  QCoro::Task<bool> reorderLayersAsync(QString filePathName, QStringList layerIds) override;
  QCoro::Task<bool> deleteLayerSnapshotAsync(QString filePathName, QString layerId) override;
  QCoro::Task<bool> insertLayerSnapshotAsync(QString filePathName, DocumentLayer layer) override;
  QCoro::Task<bool> setCurrentLayerAsync(QString filePathName, QString layerId) override;
  QCoro::Task<bool> mergeLayerDownAsync(QString filePathName, QString layerId) override;

  void registerActiveCanvasScope(const QString& filePathName) override;
  void unregisterActiveCanvasScope(const QString& filePathName) override;

  // "图层" followed by the least number whose name is free.
  static QString _buildNextLayerName(const std::vector<DocumentLayer>& layers);

 private:
  QCoro::Task<> _loadDocumentLayersAsync(QString filePathName, bool createDefault);
  DocumentLayer _buildDefaultLayer(const QString& filePathName) const;
  static QString _newLayerId();
  // The scope's list after its load; null when it has none.
  QCoro::Task<const std::vector<DocumentLayer>*> _loadedListAsync(QString filePathName);
  QCoro::Task<bool> _setLayerFlagAsync(QString filePathName, QString layerId, bool DocumentLayer::*flag, bool value);
  // Stores the changed copy of a layer, then puts it in the list.
  QCoro::Task<bool> _storeChangedLayerAsync(QString filePathName, DocumentLayer changed, bool refresh);
  // Renumbers the list (sortIndex = position) with a new update time for
  // every layer but keep.
  static void _renumber(std::vector<DocumentLayer>& layers, const QString& keep = {});
  QCoro::Task<bool> _moveContentAsync(const QString& filePathName, const DocumentLayerObjects& moved,
                                      const DocumentLayerObjects& original);
  void _publishChange(const QString& filePathName, bool refresh);
  const DocumentLayer* _find(const QString& filePathName, const QString& layerId) const;
  const DocumentLayer* _findAnywhere(const QString& layerId) const;

  StudySet _currentSet;
  Collaborators _collaborators;
  DocumentLayerRepos _repos;
  std::shared_ptr<DocumentActiveLayerIds> _activeLayerIds;
  std::map<QString, std::vector<DocumentLayer>> _layers;
  // The load in flight of each scope, with its serial.
  std::map<QString, std::pair<quint64, tk::SharedTask<void>>> _loading;
  quint64 _loadSerial = 0;
  std::map<QString, int> _activeCanvasScopes;
};
