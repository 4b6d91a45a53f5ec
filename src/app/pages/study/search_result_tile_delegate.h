#pragma once

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class TextSearchResultModel;
struct TextMatchInfo;

// Paints a hit as its tile (arrow square and snippet with the match
// highlighted), under its group header when it starts a group. The picked
// hit is drawn selected. Snippets are laid out only for rows painted or
// measured.
class SearchResultTileDelegate : public QStyledItemDelegate {
 public:
  static constexpr int groupHeaderHeight = 34;

  // isPicked tells whether a hit is the current match.
  SearchResultTileDelegate(const TextSearchResultModel& model, std::function<bool(const TextMatchInfo&)> isPicked,
                           QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const TextSearchResultModel& _model;
  std::function<bool(const TextMatchInfo&)> _isPicked;
};
