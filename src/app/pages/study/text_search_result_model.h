#pragma once

#include "toolkit/rx/subscription.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <vector>

class TextSearchController;
struct TextMatchInfo;

// The search controller's hits as list rows, in the order found. The first
// hits after a quiet spell or an emptied list become rows at once; hits appended soon after
// are gathered and inserted together, at most once per insertIntervalFor(rows):
// the list lays out all its rows anew at every insertion, so the pause grows
// with the rows listed, and laying them out stays a small share of the loop
// however long the list. The hits gathered when the search ends become rows
// at once.
class TextSearchResultModel : public QAbstractListModel {
 public:
  // True when the row starts a group (document and page, or canvas text).
  static constexpr int startsGroupRole = Qt::UserRole + 1;
  static constexpr int insertIntervalMs = 100;
  // Rows listed per millisecond of pause: 40,000 rows wait 800 ms.
  static constexpr int rowsPerPauseMs = 50;
  static int insertIntervalFor(int rows);

  TextSearchResultModel(std::shared_ptr<TextSearchController> search, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  // Display: the group label of the hit.
  QVariant data(const QModelIndex& index, int role) const override;
  const TextMatchInfo& hit(int row) const;

  // The label hits are grouped by: "<file> · Page <n>" or "<file> · 画布文本".
  static QString _pageInfo(const TextMatchInfo& hit);
  // Whether two hits have the same label, told without making the labels:
  // the list asks it of every row it lays out.
  static bool _sharePageInfo(const TextMatchInfo& hit, const TextMatchInfo& other);

 private:
  void _insertNewRows();

  std::shared_ptr<TextSearchController> _search;
  int _rows = 0;
  QElapsedTimer _sinceInsert;
  QTimer _pendingInsert;
  std::vector<tk::Subscription> _subscriptions;
};
