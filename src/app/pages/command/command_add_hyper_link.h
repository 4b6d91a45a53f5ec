#pragma once

#include "database/models/doc_card.h"
#include "database/models/doc_card_content.h"
#include "database/models/hyper_link.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <vector>

// Stores a link with its mirrors: the target card lists it in linkBy, and
// the contents whose text holds it list it in includeHyperLinks.
class CommandAddHyperLink : public CommandBase, public IUndoable {
 public:
  CommandAddHyperLink(std::vector<DocCardContent> contents, HyperLink hyperLink, DocCard card)
      : hyperLink(std::move(hyperLink)), contents(std::move(contents)), card(std::move(card)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  HyperLink hyperLink;
  std::vector<DocCardContent> contents;
  DocCard card;
};
