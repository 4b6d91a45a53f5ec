#pragma once

#include "toolkit/rx/subscription.h"

#include <QAbstractListModel>

#include <memory>
#include <vector>

class TextSearchController;
struct TextMatchInfo;

// The search controller's hits as list rows, in the order found. Rows are
// inserted in the batches the controller appends (one per page), so a long
// list never rebuilds as it grows.
class TextSearchResultModel : public QAbstractListModel {
 public:
  // True when the row starts a group (document and page, or canvas text).
  static constexpr int startsGroupRole = Qt::UserRole + 1;

  TextSearchResultModel(std::shared_ptr<TextSearchController> search, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  // Display: the group label of the hit.
  QVariant data(const QModelIndex& index, int role) const override;
  const TextMatchInfo& hit(int row) const;

  // The label hits are grouped by: "<file> · Page <n>" or "<file> · 画布文本".
  static QString _pageInfo(const TextMatchInfo& hit);

 private:
  std::shared_ptr<TextSearchController> _search;
  int _rows = 0;
  std::vector<tk::Subscription> _subscriptions;
};
