#pragma once

#include "controllers/mind_map_controller.h"
#include "controllers/store_transaction.h"
#include "database/models/mind_map.h"
#include "database/models/study_set.h"
#include "database/repos/mind_map_background_board_repos.h"
#include "database/repos/mind_map_free_text_repos.h"
#include "database/repos/mind_map_node_repos.h"
#include "database/repos/mind_map_repos.h"
#include "models/node_tree.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/json/json.h"

#include <QMatrix4x4>
#include <QSizeF>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct DocCardWithDetail;
struct DocCardContent;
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
  void onClose() override { _closed = true; }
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
  std::shared_ptr<MindMapBackgroundBoard> checkIsOverBackgroundBoard(QPointF point) const;
  // The picture file of a rectangle extract inside the study set's folder;
  // none for a name that leaves it or before the folder is known.
  std::optional<QString> resolveExtractPicturePath(const DocCardContent& content) const;
  std::optional<QRectF> resolveTextInputContentRect(const MindNode& node, const QString& contentId) const;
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
  QCoro::Task<bool> deleteMindMapAsync(QString mindMapId) override;

  // Replaceable for tests.
  TransactionRunner transactionRunner;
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
  tk::Rx<qint64> mindMapListRevision{0};
  tk::Rx<qint64> imageRefreshRevision{0};
  tk::Rx<qint64> boardRevision{0};
  tk::Rx<qint64> freeTextRevision{0};
  tk::Rx<qint64> draggingLineRevision{0};
  std::optional<MindMap> currentMindmap;
  std::shared_ptr<MindNode> selectedNode;
  bool cardSelectionSyncing = false;
  std::shared_ptr<MindNode> lastParentNode;
  std::map<std::shared_ptr<MindNode>, qint64> lastMoveSortIndexes;
  tk::Rx<bool> isPanEnabled{true};
  std::optional<QSizeF> viewportSize;
  tk::Rx<QMatrix4x4> transformationController{QMatrix4x4()};
  double imageDevicePixelRatio = 1;
  qint64 imageGeneration = 0;
  bool viewPositioned = false;

 private:
  static QCoro::Task<void> _buildDefaultTransactionRunner(TransactionAction action);
  static QCoro::Task<> _loadMindMapAsync(std::weak_ptr<MindMapControllerImpl> weak);
  QCoro::Task<> _loadMindMapListAsync();
  void _resolveInitialMindMap();
  QCoro::Task<> _loadCurrentMindMapContentAsync();
  void _clearCurrentContent();
  static void _sortMindMaps(std::vector<MindMap>& maps);
  void _clearMindMapImages(const QString& reason);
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

  std::optional<tk::SharedTask<void>> loadFuture;
  bool _closed = false;
  NodeMap _nodes;
  tk::Rx<qint64> _nodeRevision{0};
  tk::Rx<qint64> _lineRevision{0};
};
