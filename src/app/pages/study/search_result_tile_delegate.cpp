#include "pages/study/search_result_tile_delegate.h"

#include "controllers/text_match_info.h"
#include "pages/study/search_result_snippet.h"
#include "pages/study/text_search_palette.h"
#include "pages/study/text_search_result_model.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>

namespace {

constexpr int kTileMargin = 6;
constexpr int kTilePadding = 10;
constexpr int kIconSquare = 24;
constexpr double kLineHeight = 1.45;

QFont snippetFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(13);
  return font;
}

// The hit's snippet laid out at the width: the match in extra-bold with
// the highlight colours between the text around it.
void layOutSnippet(QTextDocument& document, const TextMatchInfo& hit, const QFont& font, double width,
                   const TextSearchPalette& palette) {
  const SearchResultSnippet snippet = SearchResultSnippet::around(hit.text, hit.start, hit.end);
  document.setDefaultFont(font);
  document.setDocumentMargin(0);
  QTextCursor cursor(&document);
  QTextBlockFormat block;
  block.setLineHeight(kLineHeight * 100, QTextBlockFormat::ProportionalHeight);
  cursor.setBlockFormat(block);
  QTextCharFormat plain;
  plain.setForeground(palette.text);
  QTextCharFormat match;
  match.setFontWeight(QFont::ExtraBold);
  match.setForeground(palette.highlightText);
  match.setBackground(palette.highlightBackground);
  cursor.insertText(hit.text.mid(snippet.from, hit.start - snippet.from), plain);
  cursor.insertText(hit.text.mid(hit.start, hit.end - hit.start), match);
  cursor.insertText(hit.text.mid(hit.end, snippet.to - hit.end), plain);
  document.setTextWidth(width);
}

// The width of a row: the list's, which measuring rows may not be given.
int rowWidth(const QStyleOptionViewItem& option) {
  if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) return view->viewport()->width();
  return option.rect.width();
}

double snippetWidth(const QStyleOptionViewItem& option) {
  return std::max(40, rowWidth(option) - 2 * kTileMargin - 2 * kTilePadding - kIconSquare - 10);
}

}  // namespace

SearchResultTileDelegate::SearchResultTileDelegate(const TextSearchResultModel& model,
                                                   std::function<bool(const TextMatchInfo&)> isPicked,
                                                   QObject* parent)
    : QStyledItemDelegate(parent), _model(model), _isPicked(std::move(isPicked)) {
  connect(&model, &QAbstractItemModel::modelReset, this, [this] { _heights.clear(); });
}

QSize SearchResultTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int width = rowWidth(option);
  if (width != _heightsWidth || option.font != _heightsFont) {
    _heights.clear();
    _heightsWidth = width;
    _heightsFont = option.font;
  }
  const auto row = static_cast<size_t>(index.row());
  if (row >= _heights.size()) _heights.resize(row + 1, 0);
  if (_heights[row] == 0) _heights[row] = _measure(option, index);
  return {width, _heights[row]};
}

int SearchResultTileDelegate::_measure(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool startsGroup = index.data(TextSearchResultModel::startsGroupRole).toBool();
  QTextDocument document;
  layOutSnippet(document, _model.hit(index.row()), snippetFont(option.font), snippetWidth(option),
                TextSearchPalette::light());
  const double text = document.size().height();
  const int tile = std::max<int>(kIconSquare, std::ceil(text)) + 2 * kTilePadding + 2 * kTileMargin;
  return tile + (startsGroup ? groupHeaderHeight : 0);
}

void SearchResultTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  const QWidget* widget = option.widget;
  const TextSearchPalette& palette = widget ? TextSearchPalette::of(*widget) : TextSearchPalette::light();
  const TextMatchInfo& hit = _model.hit(index.row());
  const bool startsGroup = index.data(TextSearchResultModel::startsGroupRole).toBool();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QRect area = option.rect;
  if (startsGroup) {
    const QRect header(area.left() + kTileMargin, area.top() + 6, area.width() - 2 * kTileMargin,
                       groupHeaderHeight - 8);
    const QRectF icon(header.left(), header.center().y() - 10, 20, 20);
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette.iconSquare);
    painter->drawRoundedRect(icon, 5, 5);
    painter->setPen(palette.accent);
    QFont glyph = option.font;
    glyph.setPixelSize(11);
    painter->setFont(glyph);
    const bool canvas = hit.type == TextSearchResultType::infiniteCanvasText;
    painter->drawText(icon, Qt::AlignCenter, canvas ? QStringLiteral("▦") : QStringLiteral("▤"));
    QFont label = option.font;
    label.setPixelSize(12);
    label.setWeight(QFont::DemiBold);
    painter->setFont(label);
    painter->setPen(palette.secondaryText);
    const QRect text = header.adjusted(28, 0, 0, 0);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(label).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    area.setTop(area.top() + groupHeaderHeight);
  }
  const bool picked = _isPicked(hit);
  const QRectF tile = QRectF(area).adjusted(kTileMargin, kTileMargin, -kTileMargin, -kTileMargin);
  painter->setPen(picked ? QPen(palette.accent, 1.5) : QPen(palette.border, 1));
  painter->setBrush(picked ? palette.tileSelected : palette.tileBackground);
  painter->drawRoundedRect(tile, 10, 10);
  const QRectF icon(tile.left() + kTilePadding, tile.top() + kTilePadding, kIconSquare, kIconSquare);
  painter->setPen(Qt::NoPen);
  painter->setBrush(picked ? palette.accent : palette.iconSquare);
  painter->drawRoundedRect(icon, 6, 6);
  painter->setPen(picked ? QColor(Qt::white) : palette.accent);
  QFont arrow = option.font;
  arrow.setPixelSize(13);
  painter->setFont(arrow);
  painter->drawText(icon, Qt::AlignCenter, QStringLiteral("↗"));
  QTextDocument document;
  layOutSnippet(document, hit, snippetFont(option.font), snippetWidth(option), palette);
  painter->translate(icon.right() + 10, tile.top() + kTilePadding);
  document.drawContents(painter);
  painter->restore();
}
