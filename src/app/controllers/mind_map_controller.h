#pragma once

#include "database/models/branch_style.h"
#include "database/models/mind_map.h"
#include "database/models/mind_map_background_board.h"
#include "database/models/mind_map_free_text.h"
#include "folira/canvas_text_editor/styled_character_runs.h"
#include "models/mind_node.h"
#include "toolkit/rx/rx.h"
#include "base/state_error.h"
#include "utils/load_ordered_map.h"

#include <QCoroTask>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The mind maps of the open study set. Every operation checks that it is
// given the controller's own current object, writes its rows in one
// transaction, updates the trees and the layout, raises the repaint
// counters, and answers false with nothing changed when the check or the
// write fails.
class MindMapController {
 public:
  // In the order the nodes were put in.
  using NodeMap = LoadOrderedMap<QString, std::shared_ptr<MindNode>>;
  // Node and its sort index before a move changed it.
  using SortIndexSnapshot = std::vector<std::pair<std::shared_ptr<MindNode>, qint64>>;

  struct MovePlacement {
    std::optional<int> childInsertIndex;
    // A new root goes here; its current position where none is given.
    std::optional<double> x;
    std::optional<double> y;
  };

  virtual ~MindMapController() = default;

  // A mind-map canvas scope may be drawn on only while its mind map's row
  // exists; raises a StateError otherwise. Without an implementation of its
  // own the map cannot be confirmed, so the canvas does not open.
  virtual QCoro::Task<void> ensureParentCapabilityAsync(QString filePathName, QString studySetId) {
    throw StateError(QStringLiteral("思维导图不可用: ") + filePathName + QStringLiteral(" (") + studySetId +
                     QStringLiteral(")"));
    co_return;
  }
  // The first load of the study set's mind maps; every caller shares it
  // while it runs or once it succeeded, and a failed one is tried again.
  virtual QCoro::Task<> initAsync() = 0;
  // Called when the workspace releases the controller.
  virtual void onClose() {}

  // Raising nodeRevision by one repaints the nodes (the card canvases they
  // show included) and the frame background; lineRevision the connection
  // lines.
  virtual tk::Rx<qint64>& nodeRevision() = 0;
  virtual tk::Rx<qint64>& lineRevision() = 0;

  virtual const NodeMap& nodes() const = 0;
  virtual bool containsCardNode(const QString& cardId) const = 0;
  // Measures the node again from its card.
  virtual void caculateUISize(MindNode& node, bool loadImage) = 0;
  // Lays out every tree holding the node again and repaints the nodes.
  virtual void repositeRelatedTree(MindNode& node) = 0;
  // Drops the decoded images of the picture everywhere and repaints.
  virtual void invalidateExtractImage(const QString& picturePath) = 0;

  // Selects the node that shows the card without passing the selection back
  // to the card store; clears the node selection when no node shows it.
  virtual void selectNodeByCardId(const QString& cardId) = 0;
  // With syncCardSelection the card store's selection is cleared too.
  virtual void clearSelectedNode(bool syncCardSelection = true) = 0;

  // Where new card nodes go; null when that node left the map.
  virtual std::shared_ptr<MindNode> lastParent() const = 0;
  virtual void setLastParent(std::shared_ptr<MindNode> node) = 0;

  // Without a parent the node and its subtree become a new root tree at
  // (x, y); under a parent it goes in at sortIndex, its own when none.
  virtual QCoro::Task<bool> addNodeAndChildrenAsync(std::shared_ptr<MindNode> parent, std::shared_ptr<MindNode> node,
                                                    double x, double y, std::optional<qint64> sortIndex) = 0;
  virtual QCoro::Task<bool> deleteNodeAndChildrentAsync(std::shared_ptr<MindNode> node) = 0;
  // Without a parent detaches the node into a new root tree; when no sort
  // index is given the siblings are renumbered and the changed sort indexes
  // kept for lastMoveSortIndexSnapshot.
  virtual QCoro::Task<bool> moveNoteToAsync(std::shared_ptr<MindNode> newParent, std::shared_ptr<MindNode> node,
                                            std::optional<qint64> sortIndex, MovePlacement placement) = 0;
  virtual SortIndexSnapshot lastMoveSortIndexSnapshot() const = 0;
  virtual QCoro::Task<bool> restoreSortIndexesAsync(SortIndexSnapshot sortIndexes) = 0;
  // Root nodes only.
  virtual QCoro::Task<bool> setPositionAsync(std::shared_ptr<MindNode> node, QPointF offset) = 0;
  virtual QCoro::Task<bool> setNodeSizeAsync(std::shared_ptr<MindNode> node, double contentFontSize, double width,
                                             double titleFontSize) = 0;
  virtual QCoro::Task<bool> setNodeBranchStyleAsync(std::shared_ptr<MindNode> node, BranchStyle branchStyle) = 0;
  virtual QCoro::Task<bool> setNodeCollapsedAsync(std::shared_ptr<MindNode> node, bool collapsed) = 0;

  // The add refuses a board whose id is listed already.
  virtual QCoro::Task<bool> addBackgroundBoardAsync(std::shared_ptr<MindMapBackgroundBoard> board) = 0;
  virtual QCoro::Task<bool> deleteBackgroundBoardAsync(std::shared_ptr<MindMapBackgroundBoard> board) = 0;
  virtual QCoro::Task<bool> setBackgroundBoardRectAsync(std::shared_ptr<MindMapBackgroundBoard> board, QRectF rect) = 0;
  // Sets the fill colour and drops the border colour.
  virtual QCoro::Task<bool> setBackgroundBoardStyleAsync(std::shared_ptr<MindMapBackgroundBoard> board,
                                                         quint32 fillColor) = 0;
  virtual QCoro::Task<bool> setBackgroundBoardSortIndexAsync(std::shared_ptr<MindMapBackgroundBoard> board,
                                                             qint64 sortIndex) = 0;

  virtual QCoro::Task<bool> addMindMapFreeTextAsync(std::shared_ptr<MindMapFreeText> freeText) = 0;
  virtual QCoro::Task<bool> deleteMindMapFreeTextAsync(std::shared_ptr<MindMapFreeText> freeText) = 0;
  virtual QCoro::Task<bool> setMindMapFreeTextRectAsync(QRectF rect, std::shared_ptr<MindMapFreeText> freeText) = 0;
  virtual QCoro::Task<bool> setMindMapFreeTextContentAsync(QRectF rect, StyledCharacterList styledText,
                                                           std::shared_ptr<MindMapFreeText> freeText) = 0;

  // The study set's maps, the master map first, then by creation. The map
  // operations below wait for the first load and run one after another;
  // each answers false, with nothing changed, for a map that is not listed.
  virtual const std::vector<MindMap>& mindMapList() const = 0;
  // Raised when the list or the current map changes.
  virtual tk::Rx<qint64>& mindMapListRevision() = 0;
  // False until the first load chose a map.
  virtual bool isCurrentMindMap(const QString& mindMapId) const = 0;
  // Keeps the view of the map that was shown; the new one's view is placed
  // by the viewer.
  virtual QCoro::Task<bool> switchMindMapAsync(QString mindMapId) = 0;
  // The name is trimmed; a blank one is refused.
  virtual QCoro::Task<bool> renameMindMapAsync(QString mindMapId, QString name) = 0;
  // Removes the map with its nodes, boards, free texts and drawing in one
  // transaction, only while another map remains; the first remaining map
  // becomes current when the current one went.
  virtual QCoro::Task<bool> deleteMindMapAsync(QString mindMapId) = 0;
  // Drops everything in memory and loads the mind maps again.
  virtual QCoro::Task<> reloadAsync() = 0;
};
