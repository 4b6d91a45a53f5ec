#pragma once

#include "controllers/mind_map_controller.h"
#include "controllers/pdf_card_controller.h"
#include "models/study_card_review_snapshot.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"
#include "base/registered_controller.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Splits a merged card, one card per title line and content: the first
// keeps the card's id, the others get new ids and, when the given node is
// the mind map's own node of the card, new child nodes under it. Redo adds
// the same cards and nodes again under the same ids. Deleting the card
// deletes its review rows, so the split keeps them and undo writes them
// back with the card.
class CommandSplitCard : public CommandBase, public IUndoable {
 public:
  CommandSplitCard(QString targetCardId, std::shared_ptr<MindNode> nodeToSplit)
      : targetCardId(std::move(targetCardId)),
        nodeToSplit(std::move(nodeToSplit)),
        cards(registeredController<PdfCardController>()),
        mindMaps(registeredController<MindMapController>()) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString targetCardId;
  std::shared_ptr<MindNode> nodeToSplit;
  // The card as it was before the split, the object undo stores again.
  std::shared_ptr<DocCardWithDetail> targetCard;
  bool firstExecute = true;
  std::vector<std::shared_ptr<DocCardWithDetail>> newCards;
  std::vector<std::shared_ptr<MindNode>> newNodes;
  std::shared_ptr<PdfCardController> cards;
  std::shared_ptr<MindMapController> mindMaps;

 private:
  bool _buildSplit();
  QCoro::Task<bool> _splitAsync();
  // Stores the target card again with its review rows.
  QCoro::Task<bool> _restoreTargetAsync();
  QCoro::Task<std::size_t> _addCardsAsync(std::size_t count);
  QCoro::Task<std::size_t> _deleteCardsAsync(std::size_t count, bool logged);
  QCoro::Task<std::size_t> _addNodesAsync(std::size_t count);
  QCoro::Task<std::size_t> _deleteNodesAsync(std::size_t count, bool logged);
  void _remeasureTargetNodes();

  std::optional<StudyCardReviewSnapshot> _reviewSnapshot;
};
