#pragma once

#include "controllers/hyper_link_controller.h"
#include "controllers/mind_map_controller.h"
#include "controllers/pdf_card_controller.h"
#include "pages/command/card_node_refresh.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QDateTime>
#include <QPointF>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Merges a dragged node into its parent: the node's children move under the
// parent, the node goes, its card is merged into the parent's card and the
// hyperlinks to its card lead to the parent's card. A failed step rolls the
// earlier ones back.
class CommandMergeMindNodeTo : public CommandBase, public IUndoable {
 public:
  struct ChangedLink {
    std::shared_ptr<HyperLink> link;
    QString oldLinkCardId;
  };

  CommandMergeMindNodeTo(std::shared_ptr<MindNode> sourceNode, QPointF sourceDragStartPosition,
                         std::shared_ptr<MindNode> targetNode)
      : sourceDragStartPosition(sourceDragStartPosition),
        sourceNode(std::move(sourceNode)),
        targetNode(std::move(targetNode)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QPointF sourceDragStartPosition;
  std::shared_ptr<DocCardWithDetail> targetCard;
  QDateTime targetCardLastUpdateTimeBeforMerage;
  std::shared_ptr<DocCardWithDetail> sourceCard;
  std::shared_ptr<MindNode> sourceNode;
  std::shared_ptr<MindNode> targetNode;

 private:
  struct Controllers {
    std::shared_ptr<MindMapController> mindMaps;
    std::shared_ptr<PdfCardController> cards;
    std::shared_ptr<HyperLinkController> links;
  };
  static std::optional<Controllers> _registered();

  QCoro::Task<std::size_t> _moveChildrenToTargetAsync(MindMapController& mindMaps);
  QCoro::Task<bool> _mergeCardsAsync(const Controllers& controllers);
  QCoro::Task<bool> _redirectLinksAsync(HyperLinkController& links);
  void _remeasureTarget(MindMapController& mindMaps, CardNodeRepaint repaint);
  QCoro::Task<void> _rollBackLinksAsync(HyperLinkController& links);
  QCoro::Task<bool> _restoreSourceAsync(MindMapController& mindMaps);
  // The first count children of the snapshot back under the source, each
  // result logged with the suffix.
  QCoro::Task<void> _moveChildrenBackAsync(MindMapController& mindMaps, std::size_t count, const QString& suffix);

  // The source's children in child order, with their sort indexes.
  std::vector<std::pair<std::shared_ptr<MindNode>, qint64>> _sourceChildrenSnapshot;
  std::vector<ChangedLink> _changedLinks;
};
