#pragma once

#include "controllers/mind_map_controller.h"
#include "controllers/store_transaction.h"
#include "database/models/mind_map.h"
#include "database/models/study_set.h"
#include "database/repos/mind_map_background_board_repos.h"
#include "database/repos/mind_map_free_text_repos.h"
#include "database/repos/mind_map_node_repos.h"
#include "database/repos/mind_map_repos.h"
#include "database/repos/study_visual_info_repos.h"
#include "models/mind_map_sibling_drop_target.h"
#include "models/node_tree.h"
#include "toolkit/async/serial_queue.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/json/json.h"
#include "utils/mind_map_image_cache.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <QTransform>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct DocCardWithDetail;
struct DocCardContent;
struct DocCardContentEx;
class PdfCardController;
class DocumentController;
class PdfExParagraph;

// The mind maps of the open study set: the list of maps, and of the current
// map its node trees, boards and free texts, the one selection, the view
// transform and the revision counters painters listen to. Every write goes
// to the database first (node trees in one transaction) and changes memory
// only once it succeeded, except where a layout must show at once and is
// put back on failure.
class MindMapControllerImpl final : public MindMapController,
                                    public std::enable_shared_from_this<MindMapControllerImpl> {
 public:
  using TransactionAction = StoreTransaction::Action;
  using TransactionRunner = StoreTransaction::Runner;

  static constexpr double minScale = 0.14173228346456695;
  static constexpr double maxScale = 28.34645669291339;
  static constexpr double unplacedCentre = 1500;

  explicit MindMapControllerImpl(StudySet studySet);

  // Starts the first load.
  void onInit();
  QCoro::Task<> initAsync() override;
  QCoro::Task<> reloadAsync() override;
  QCoro::Task<void> ensureParentCapabilityAsync(QString filePathName, QString studySetId) override;
  // A load under way stops at its next step and writes nothing more.
  void onClose() override {
    _closed = true;
    if (_imageCache) _imageCache->dispose();
  }
  bool _hasCurrentMindMap() const { return currentMindmap.has_value(); }

  tk::Rx<qint64>& nodeRevision() override { return _nodeRevision; }
  tk::Rx<qint64>& lineRevision() override { return _lineRevision; }
  const NodeMap& nodes() const override { return _nodes; }
  bool containsCardNode(const QString& cardId) const override { return bool(findNodeByCardId(cardId)); }

  void caculateUISize(MindNode& node, bool loadImage) override { caculateUISize(node, loadImage, nullptr); }
  // newCard stands in for a card that is not in the card store yet.
  void caculateUISize(MindNode& node, bool loadImage, const DocCardWithDetail* newCard);
  static QString _resolveMindNodeContentText(const DocCardContent& content);
  static TextStyle _resolveMindNodeContentTextStyle(const MindNode& node, const DocCardContent& content,
                                                    std::optional<double> fontSize);
  static std::shared_ptr<PdfExParagraph> _calculateMindNodeContentTextPainter(
      const MindNode& node, const DocCardContent& content, double width, std::optional<double> fontSize = std::nullopt);
  // Starts loading the canvas's strokes when they are not in memory.
  QRectF _resolveCardCanvasVisibleRect(const DocCardContent& content, double width) const;
  void repositeRelatedTree(MindNode& node) override;
  void invalidateExtractImage(const QString& picturePath) override;

  void selectNode(const QString& nodeId, bool syncCardSelection = true);
  void selectNodeByCardId(const QString& cardId) override;
  void clearSelectedNode(bool syncCardSelection = true) override;
  std::shared_ptr<MindNode> findNodeByCardId(const QString& cardId) const;
  void selectBackgroundBoard(const QString& boardId);
  void clearSelectedBackgroundBoard();
  void clearSelectedFreeText();
  void setEditingTextInputContent(std::optional<QString> contentId);

  std::optional<QRectF> viewPortCanvasRect() const;
  void comfirmVisual(const QRectF& rect);
  void focusViewPortOn(QPointF point, double scale);
  void focusViewPortOnRect(const QRectF& rect, double padding = 24);

  std::shared_ptr<MindNode> checkIsOverNodeCard(QPointF point, const MindNode* excluded) const;
  // The deepest visible node whose card, else whose node rectangle, holds
  // the point; of equally deep ones the one put in last.
  std::shared_ptr<MindNode> checkIsOverNode(QPointF point) const;
  std::shared_ptr<MindNode> checkIsOverBranchButton(QPointF point) const;
  // Topmost first.
  std::shared_ptr<MindMapFreeText> checkIsOverFreeText(QPointF point) const;
  // The deepest frame outside the dragged node's line of ancestors that
  // takes it at the point.
  std::shared_ptr<MindNode> checkIsOverExternalFrame(QPointF point, const MindNode& dragged) const;
  std::optional<MindMapSiblingDropTarget> findSiblingDropTarget(QPointF point, const MindNode& dragged) const;
  std::vector<std::shared_ptr<MindNode>> findRootNodesInsideRect(const QRectF& rect) const;
  std::vector<std::shared_ptr<MindMapFreeText>> findFreeTextsInsideRect(const QRectF& rect,
                                                                        const MindMapFreeText* excluded) const;
  void selectFreeText(const QString& freeTextId);
  // Only for nodes of the current map; the node is moved with its subtree
  // and nothing is stored.
  void dragStart(const std::shared_ptr<MindNode>& node);
  void dragMove(MindNode& node, QPointF delta);
  void dragFinished(const std::shared_ptr<MindNode>& node);
  // Gives the node the width asked for (whole millimetres, at least its
  // minimum) and the largest whole-point font sizes whose card fits the
  // height; nothing is stored.
  void calculateOptimalSize(MindNode& node, double width, double height);
  // Gestures change boards and free texts here while they run; the command
  // at their end stores them.
  void moveBackgroundBoardInMemory(MindMapBackgroundBoard& board, QPointF delta);
  void setBackgroundBoardRectInMemory(MindMapBackgroundBoard& board, const QRectF& rect);
  void moveMindMapFreeTextInMemory(MindMapFreeText& freeText, QPointF delta);
  void setMindMapFreeTextRectInMemory(MindMapFreeText& freeText, const QRectF& rect);

  // The saved view of the current map, unless the view was placed already;
  // true when the view is positioned.
  QCoro::Task<bool> restoreSavedViewStateAsync();
  // Under the given map, while it is listed; the current map by default.
  QCoro::Task<bool> saveViewMatrixSnapshotAsync(QTransform matrix, std::optional<QString> mindMapId = std::nullopt);
  QCoro::Task<bool> saveCurrentViewStateAsync();
  // The entries for the map from either stored form: the object keyed by
  // map id, or the older bare array.
  static std::optional<tk::Json> _decodeSavedMindMapMatrixList(const tk::Json& stored, const QString& mindMapId);
  static tk::Json _decodeSavedMindMapMatrixMap(const QString& stored);
  // A usable view: finite, invertible and inside the zoom clamp.
  static bool isUsableViewMatrix(const QTransform& matrix);
  // The map area that was visible before the size changed, when there was
  // one.
  std::optional<QRectF> updateViewportSizeAndCapturePreviousWindow(QSizeF size);
  void fitCanvasRectInViewport(const QRectF& rect);
  std::shared_ptr<MindMapBackgroundBoard> checkIsOverBackgroundBoard(QPointF point) const;
  // The picture file of a rectangle extract inside the study set's folder;
  // none for a name that leaves it or before the folder is known.
  std::optional<QString> resolveExtractPicturePath(const DocCardContent& content) const;
  // The file the picture passes resolved the extract's picture to, for
  // finding its decoded image without asking the file system each frame.
  std::optional<QString> passResolvedPicturePath(const DocCardContent& content) const;
  std::optional<QRectF> resolveTextInputContentRect(const MindNode& node, const QString& contentId) const;
  // The node's typed content under the point, if any.
  std::shared_ptr<DocCardContentEx> hitTestTextInputContent(const MindNode& node, QPointF point) const;
  QCoro::Task<std::optional<QRectF>> resolveContentBoundsAsync();

  std::shared_ptr<MindNode> lastParent() const override;
  void setLastParent(std::shared_ptr<MindNode> node) override { lastParentNode = std::move(node); }
  std::shared_ptr<MindNode> buildCardMindNode(const DocCardWithDetail& card);
  QPointF calculateNewCardNodePosition(MindNode& node, const DocCardWithDetail& card);
  QRectF _findAvailableNewNodeRect(QPointF topLeft, double height, double width) const;

  QCoro::Task<bool> addNodeAndChildrenAsync(std::shared_ptr<MindNode> parent, std::shared_ptr<MindNode> node, double x,
                                            double y, std::optional<qint64> sortIndex) override;
  QCoro::Task<bool> deleteNodeAndChildrentAsync(std::shared_ptr<MindNode> node) override;
  QCoro::Task<bool> moveNoteToAsync(std::shared_ptr<MindNode> newParent, std::shared_ptr<MindNode> node,
                                    std::optional<qint64> sortIndex, MovePlacement placement) override;
  SortIndexSnapshot lastMoveSortIndexSnapshot() const override;
  QCoro::Task<bool> restoreSortIndexesAsync(SortIndexSnapshot sortIndexes) override;
  QCoro::Task<bool> setPositionAsync(std::shared_ptr<MindNode> node, QPointF offset) override;
  QCoro::Task<bool> setNodeSizeAsync(std::shared_ptr<MindNode> node, double contentFontSize, double width,
                                     double titleFontSize) override;
  QCoro::Task<bool> setNodeBranchStyleAsync(std::shared_ptr<MindNode> node, BranchStyle branchStyle) override;
  QCoro::Task<bool> setNodeCollapsedAsync(std::shared_ptr<MindNode> node, bool collapsed) override;

  QCoro::Task<bool> addBackgroundBoardAsync(std::shared_ptr<MindMapBackgroundBoard> board) override;
  QCoro::Task<bool> deleteBackgroundBoardAsync(std::shared_ptr<MindMapBackgroundBoard> board) override;
  QCoro::Task<bool> setBackgroundBoardRectAsync(std::shared_ptr<MindMapBackgroundBoard> board, QRectF rect) override;
  QCoro::Task<bool> setBackgroundBoardStyleAsync(std::shared_ptr<MindMapBackgroundBoard> board,
                                                 quint32 fillColor) override;
  QCoro::Task<bool> setBackgroundBoardSortIndexAsync(std::shared_ptr<MindMapBackgroundBoard> board,
                                                     qint64 sortIndex) override;
  QCoro::Task<bool> addMindMapFreeTextAsync(std::shared_ptr<MindMapFreeText> freeText) override;
  QCoro::Task<bool> deleteMindMapFreeTextAsync(std::shared_ptr<MindMapFreeText> freeText) override;
  QCoro::Task<bool> setMindMapFreeTextRectAsync(QRectF rect, std::shared_ptr<MindMapFreeText> freeText) override;
  QCoro::Task<bool> setMindMapFreeTextContentAsync(QRectF rect, StyledCharacterList styledText,
                                                   std::shared_ptr<MindMapFreeText> freeText) override;
  const std::vector<MindMap>& mindMapList() const override { return mindMaps; }
  tk::Rx<qint64>& mindMapListRevision() override { return _mindMapListRevision; }
  bool isCurrentMindMap(const QString& mindMapId) const override {
    return currentMindmap && currentMindmap->id == mindMapId;
  }
  QCoro::Task<bool> switchMindMapAsync(QString mindMapId) override;
  QCoro::Task<bool> renameMindMapAsync(QString mindMapId, QString name) override;
  QCoro::Task<bool> deleteMindMapAsync(QString mindMapId) override;

  // Pictures of the nodes on screen: only while the viewer shows the map.
  void activateImageViewport(double devicePixelRatio);
  void deactivateImageViewport();
  QCoro::Task<void> refreshVisibleImagesAsync(bool allowDowngrade);
  static constexpr qint64 _mindMapImageCacheBudgetBytes = 201326592;
  MindMapImageCache& _mindMapImageCache();
  static QCoro::Task<std::optional<MindMapDecodedImage>> _decodeMindMapImageAsync(QString path, int extent);

  // Replaceable for tests.
  TransactionRunner transactionRunner;
  MindMapImageCache::Decode imageDecoder = &MindMapControllerImpl::_decodeMindMapImageAsync;
  std::function<void(const QString& label, const tk::Json& data)> memoryDiagnostics;

  StudySet studySet;
  // The study set's folder, known once the first load began.
  QString studySetFolder;
  std::vector<MindMap> mindMaps;
  std::vector<std::shared_ptr<NodeTree>> nodeTrees;
  std::vector<std::shared_ptr<MindMapBackgroundBoard>> backgroundBoards;
  std::vector<std::shared_ptr<MindMapFreeText>> freeTexts;
  std::shared_ptr<MindMapBackgroundBoard> selectedBackgroundBoard;
  std::shared_ptr<MindMapFreeText> selectedFreeText;
  std::optional<QString> editingTextInputContentId;
  MindMapRepos mindMapRepos;
  MindMapNodeRepos nodeRepos;
  MindMapBackgroundBoardRepos boardRepos;
  MindMapFreeTextRepos freeTextRepos;
  std::shared_ptr<MindNode> draggingNode;
  // Raised when the list or the current map changes.
  tk::Rx<qint64> _mindMapListRevision{0};
  tk::Rx<qint64> imageRefreshRevision{0};
  tk::Rx<qint64> boardRevision{0};
  tk::Rx<qint64> freeTextRevision{0};
  tk::Rx<qint64> draggingLineRevision{0};
  QPointF dragStartPosition;
  StudyVisualInfoRepos visualInfoRepos;
  bool viewStateRestored = false;
  // The view's canvas area, through which screen points become map points.
  QPointer<QWidget> canvasKey;
  std::optional<MindMap> currentMindmap;
  std::shared_ptr<MindNode> selectedNode;
  bool cardSelectionSyncing = false;
  std::shared_ptr<MindNode> lastParentNode;
  std::map<std::shared_ptr<MindNode>, qint64> lastMoveSortIndexes;
  tk::Rx<bool> isPanEnabled{true};
  std::optional<QSizeF> viewportSize;
  tk::Rx<QTransform> transformationController{QTransform()};
  double imageDevicePixelRatio = 1;
  bool imageViewportActive = false;
  qint64 imageRequestCount = 0;
  qint64 imageGeneration = 0;
  bool viewPositioned = false;

 private:
  static QCoro::Task<void> _buildDefaultTransactionRunner(TransactionAction action);
  static QCoro::Task<> _loadMindMapAsync(std::weak_ptr<MindMapControllerImpl> weak);
  QCoro::Task<> _loadMindMapListAsync();
  void _resolveInitialMindMap();
  QCoro::Task<> _loadCurrentMindMapContentAsync();
  void _clearCurrentContent();
  const MindMap* _findMindMap(const QString& mindMapId) const;
  QCoro::Task<bool> _switchMindMapInTurnAsync(QString mindMapId);
  QCoro::Task<bool> _renameMindMapInTurnAsync(QString mindMapId, QString name);
  QCoro::Task<bool> _deleteMindMapInTurnAsync(QString mindMapId);
  // Loads the map's content and leaves its view for the viewer to place.
  QCoro::Task<> _showMindMapAsync(MindMap map);
  void _resetViewForAnotherMap();
  static void _sortMindMaps(std::vector<MindMap>& maps);
  void _clearMindMapImages(const QString& reason);
  struct _MindMapImageCandidate {
    std::shared_ptr<MindNode> node;
    QString path;
    QString key;
    int extent = 0;
    bool visible = false;
    double distance = 0;
  };
  QString _mindMapImageCacheKey(const QString& path, const DocCardContentEx& content) const;
  bool _isCandidateNodeCurrent(const _MindMapImageCandidate& candidate) const;
  void _attachMindMapImage(const _MindMapImageCandidate& candidate, const MindMapImageCache::Entry& entry);
  void _handleMindMapImageEvicted(const MindMapImageCache::Entry& entry);
  void _handleMindMapImageReplaced(const MindMapImageCache::Entry& old, const MindMapImageCache::Entry& made);
  static qint64 _estimateCandidateBytesForEntry(const MindMapImageCache::Entry& entry, int extent);
  bool _isDowngradePermitted(const MindMapImageCache::Entry& entry, int target, bool allowDowngrade);
  static QCoro::Task<void> _requestMindMapImageAsync(std::shared_ptr<MindMapControllerImpl> self,
                                                     _MindMapImageCandidate candidate, int desiredExtent,
                                                     qint64 generation, QString mindMapId, bool downgrade);
  void _syncCardSelectionForNode(const MindNode& node);
  void _clearCardSelection();
  double _scale() const;
  void _setView(QPointF translation, double scale);

  std::shared_ptr<PdfCardController> _cards() const;
  std::shared_ptr<NodeTree> _findCollection(const MindNode& node) const;
  bool _holds(const std::shared_ptr<MindNode>& node) const;
  void _releaseMindMapNodeImages(const std::vector<std::shared_ptr<MindNode>>& nodes);
  std::vector<std::shared_ptr<MindNode>> _rebalanceChildSortIndexes(const MindNode& parent);
  void _restoreSortIndexSnapshotInMemory(const std::map<std::shared_ptr<MindNode>, qint64>& snapshot);
  static qint64 _nextChildSortIndex(const MindNode& parent);
  QString _mindNodeOperationDebugSummary(const MindNode* node) const;
  void _logFailure(const QString& text) const;
  // The failure's text, or none once the action committed.
  QCoro::Task<std::optional<QString>> _transactAsync(TransactionAction action);
  QCoro::Task<bool> _updateNodeRowAsync(const MindNode& node);
  void _raise(tk::Rx<qint64>& revision) { revision.set(revision.value() + 1); }
  void _raiseStructure();
  void _raiseDrag();
  static std::shared_ptr<MindNode> _deepestNode(const std::vector<std::shared_ptr<MindNode>>& candidates);
  static bool _isSourceOriginalSiblingSlot(const MindNode& dragged, const MindNode& parent, const MindNode& upper,
                                           const MindNode& lower);
  static std::optional<QRectF> _buildSiblingGapRect(const MindNode& upper, const MindNode& lower);

  std::optional<tk::SharedTask<void>> loadFuture;
  std::shared_ptr<MindMapImageCache> _imageCache;
  // The nodes near the view that show each picture, gathered by the last
  // picture pass, so that a decoded picture reaches its nodes without a
  // walk over the whole map.
  std::map<QString, std::vector<QString>> _nodeIdsByPicturePath;
  // Each stored picture name resolved once while the view stays open: a
  // pass over thousands of pictures would otherwise ask the file system for
  // every one on each pan frame. A link swapped into the folder meanwhile is
  // checked again when the view reopens or the pictures are cleared.
  std::map<QString, std::optional<QString>> _picturePathsByStoredName;
  std::optional<QString> _resolvePassPicturePath(const DocCardContent& content);
  bool _closed = false;
  NodeMap _nodes;
  tk::Rx<qint64> _nodeRevision{0};
  tk::Rx<qint64> _lineRevision{0};
  // Switch, rename and delete, one at a time.
  tk::SerialQueue _mapListQueue;
};
