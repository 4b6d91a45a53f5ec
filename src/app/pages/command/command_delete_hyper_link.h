#pragma once

#include "database/models/doc_card.h"
#include "database/models/doc_card_content.h"
#include "database/models/hyper_link.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <optional>
#include <vector>

// Deletes a link and takes its id out of the target card's linkBy and the
// includeHyperLinks of the stored contents that hold it. A link whose
// target card is gone can still be put back, with its containers.
class CommandDeleteHyperLink : public CommandBase, public IUndoable {
 public:
  explicit CommandDeleteHyperLink(HyperLink hyperLink) : hyperLink(std::move(hyperLink)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  HyperLink hyperLink;
  // The stored contents that listed the link at the last run, and their
  // cards, parallel.
  std::vector<DocCardContent> containerContents;
  std::vector<DocCard> containerCards;
  std::optional<DocCard> targetCard;
};
