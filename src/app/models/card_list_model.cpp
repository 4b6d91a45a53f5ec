/*
 * Presents shared card objects to views as rows. Changes to the vector happen between the begin
 * and end calls that Qt requires, so attached views keep their row numbers in step with it.
 */
#include "models/card_list_model.h"

#include <algorithm>

int CardListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_cards.size()); }

QVariant CardListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(_cards.size())) return {};
  const DocCard& card = _cards[std::size_t(index.row())]->card;
  if (role == Qt::DisplayRole) return card.titleText();
  if (role == cardIdRole) return card.id;
  return {};
}

void CardListModel::append(std::shared_ptr<DocCardWithDetail> card) {
  const int row = int(_cards.size());
  beginInsertRows({}, row, row);
  _cards.push_back(std::move(card));
  endInsertRows();
}

// Matches by pointer, not by card id, so a different object for the same card stays in the list.
void CardListModel::remove(const std::shared_ptr<DocCardWithDetail>& card) {
  const auto found = std::find(_cards.begin(), _cards.end(), card);
  if (found == _cards.end()) return;
  const int row = int(found - _cards.begin());
  beginRemoveRows({}, row, row);
  _cards.erase(found);
  endRemoveRows();
}

void CardListModel::clear() {
  if (_cards.empty()) return;
  beginResetModel();
  _cards.clear();
  endResetModel();
}
