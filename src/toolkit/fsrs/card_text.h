#pragma once

#include <QString>
#include <string_view>

#include "toolkit/fsrs/card.h"

namespace tk::fsrs {

// The stored text of a card state, written and read once per answer.
class CardText {
 public:
  // The same text as tk::json::dump(card.toJson()).
  static QString write(const Card& card);
  // The same card as Card::fromJson(tk::json::parse(text)), the same errors
  // included. The text this class writes is read without a JSON document
  // in between.
  static Card read(std::string_view text);
};

}  // namespace tk::fsrs
