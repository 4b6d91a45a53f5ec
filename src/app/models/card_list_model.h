#pragma once

#include "models/doc_card_with_detail.h"

#include <QAbstractListModel>

#include <memory>
#include <vector>

// The cards of the open study set as a list for views: in load order, then
// in order of addition. Views are told of every row put in or taken out.
class CardListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { cardIdRole = Qt::UserRole + 1 };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  // The joined title for display, the id under cardIdRole.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  const std::vector<std::shared_ptr<DocCardWithDetail>>& cards() const { return _cards; }
  void append(std::shared_ptr<DocCardWithDetail> card);
  // Removes that object; nothing when the list does not hold it.
  void remove(const std::shared_ptr<DocCardWithDetail>& card);
  void clear();

 private:
  std::vector<std::shared_ptr<DocCardWithDetail>> _cards;
};
