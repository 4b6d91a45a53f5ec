#pragma once

#include "database/models/doc_card.h"
#include "database/models/doc_card_content.h"
#include "models/doc_card_with_detail.h"
#include "toolkit/json/json.h"

#include <memory>
#include <vector>

// The cards of a study set as the store will hold them, built from the
// records read, off the event loop: the loop only puts them in its maps and
// list, and the records' leftovers are freed where they were built.
struct LoadedCards {
  // A progress snapshot of the load, due once that many cards are in.
  struct Progress {
    std::size_t loadedCardCount;
    tk::Json figures;
  };

  // In the order the cards were read, each with its contents in card order.
  std::vector<std::shared_ptr<DocCardWithDetail>> cards;
  // Every 50 cards and after the last, in load order.
  std::vector<Progress> progress;

  // Contents of cards that are not among the cards are left out.
  static LoadedCards assemble(std::vector<DocCard> cards, std::vector<DocCardContent> contents);
};
