#pragma once

#include "models/doc_card_with_detail.h"

#include <QDateTime>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

// What the store's structural changes alter of a card, kept so that a
// failed write can put the card back: its lists, its update time and the
// sort index and card of each of its contents.
struct CardSnapshot {
  QStringList title;
  QStringList contentIds;
  QStringList linkBy;
  QDateTime lastUpdateTime;
  std::vector<std::shared_ptr<DocCardContentEx>> contents;
  std::vector<std::pair<qint64, QString>> sortIndexAndCardIds;

  static CardSnapshot of(const DocCardWithDetail& card);
  // The contents taken back are those of the snapshot.
  void restore(DocCardWithDetail& card) const;
};
