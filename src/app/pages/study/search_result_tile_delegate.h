#pragma once

#include <QCache>
#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

class TextSearchResultModel;
struct TextMatchInfo;
struct TextSearchPalette;

// Paints a hit as its tile (arrow square and snippet with the match
// highlighted), under its group header when it starts a group. The picked
// hit is drawn selected. Snippets are laid out only for rows painted or
// measured, and a row is measured once per width and font: hits never
// change, and the list measures every row again at each insertion. Rows
// whose snippets show the same text with the match in the same place have
// the same height, measured once. The snippets laid out last are kept for
// the rows painted again and again while hits stream in.
class SearchResultTileDelegate : public QStyledItemDelegate {
 public:
  static constexpr int groupHeaderHeight = 34;
  // Laid-out snippets kept: a few screens of rows.
  static constexpr int snippetsKept = 128;

  // isPicked tells whether a hit is the current match.
  SearchResultTileDelegate(const TextSearchResultModel& model, std::function<bool(const TextMatchInfo&)> isPicked,
                           QObject* parent = nullptr);
  ~SearchResultTileDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  struct LaidOutSnippet;

  // What a snippet's height depends on besides the width and the font: the
  // text it shows and where the match lies in it. It shares the hit's text
  // instead of copying the part shown, as every row measured makes one.
  struct SnippetShape {
    QString text;
    int from = 0;
    int length = 0;
    int matchStart = 0;
    int matchLength = 0;

    static SnippetShape of(const TextMatchInfo& hit);
    QStringView shown() const { return QStringView(text).mid(from, length); }
    friend bool operator==(const SnippetShape& shape, const SnippetShape& other) {
      return shape.matchStart == other.matchStart && shape.matchLength == other.matchLength &&
             shape.shown() == other.shown();
    }
    friend size_t qHash(const SnippetShape& shape, size_t seed = 0) {
      return qHashMulti(seed, shape.shown(), shape.matchStart, shape.matchLength);
    }
  };

  // The row's snippet laid out for the option's width and font in the
  // palette's colours.
  const LaidOutSnippet& _snippetOf(const QStyleOptionViewItem& option, int row,
                                   const TextSearchPalette& palette) const;
  int _measure(const QStyleOptionViewItem& option, const QModelIndex& index) const;
  int _snippetHeight(const QStyleOptionViewItem& option, const TextMatchInfo& hit) const;
  // Forgets heights and snippets measured for another width or font.
  void _keepTo(const QStyleOptionViewItem& option) const;

  const TextSearchResultModel& _model;
  std::function<bool(const TextMatchInfo&)> _isPicked;
  // Heights by row for _heightsWidth and _heightsFont; 0 where not measured.
  mutable std::vector<int> _heights;
  mutable int _heightsWidth = -1;
  mutable QFont _heightsFont;
  mutable QCache<int, LaidOutSnippet> _snippets{snippetsKept};
  // Snippet heights by shape, for _heightsWidth and _heightsFont.
  mutable QHash<SnippetShape, int> _heightsByShape;
};
