/*
 * Measures and paints the rows of the search result list. Measuring yields only a height, taken
 * from a cache by row, then from one by snippet shape, and laid out only when both miss; painting
 * keeps whole text layouts for recent rows. All three caches hold for one width and font and are
 * emptied together when either changes or the model resets. Measuring and painting work out the
 * geometry separately from the same constants, so a change to margins, paddings or gaps must be
 * made in both.
 */
#include "pages/study/search_result_tile_delegate.h"

#include "controllers/text_match_info.h"
#include "pages/study/search_result_snippet.h"
#include "pages/study/text_search_palette.h"
#include "pages/study/text_search_result_model.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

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

// Lines are set 1.45 times their height apart, stepping in the 64ths of a
// pixel text layout counts in.
double snippetLineStep(const QTextLine& line) { return std::floor(line.height() * kLineHeight * 64) / 64; }

// Lays out the shown part of a hit's text at a width, the match in
// extra-bold with the highlight colours between the text around it, which
// takes the painter's pen. Gives the height of its lines.
int layOutSnippet(QTextLayout& layout, const TextMatchInfo& hit, const QFont& font, double width,
                  const TextSearchPalette& colours) {
  const SearchResultSnippet snippet = SearchResultSnippet::around(hit.text, hit.start, hit.end);
  layout.setText(hit.text.mid(snippet.from, snippet.to - snippet.from));
  layout.setFont(font);
  QTextOption wrapping;
  // Breaking inside a word is allowed when it alone is wider than the line, so long runs without
  // spaces stay within the tile.
  wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(wrapping);
  // The format range counts from the start of the snippet, not of the hit's text: a match at 60 in
  // a snippet that starts at 41 is formatted from 19.
  QTextLayout::FormatRange match{.start = hit.start - snippet.from, .length = hit.end - hit.start, .format = {}};
  match.format.setFontWeight(QFont::ExtraBold);
  match.format.setForeground(colours.highlightText);
  match.format.setBackground(colours.highlightBackground);
  layout.setFormats({match});
  layout.beginLayout();
  double top = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition({0, top});
    top += snippetLineStep(line);
  }
  layout.endLayout();
  return static_cast<int>(std::ceil(top));
}

}  // namespace

SearchResultTileDelegate::SnippetShape SearchResultTileDelegate::SnippetShape::of(const TextMatchInfo& hit) {
  const SearchResultSnippet snippet = SearchResultSnippet::around(hit.text, hit.start, hit.end);
  return {.text = hit.text,
          .from = snippet.from,
          .length = snippet.to - snippet.from,
          .matchStart = hit.start - snippet.from,
          .matchLength = hit.end - hit.start};
}

// A hit's snippet laid out for painting in the colours of a palette.
struct SearchResultTileDelegate::LaidOutSnippet {
  // Compared by address to tell whether a kept snippet has the right colours, so the palette must
  // outlive the layout.
  const TextSearchPalette* palette;
  QTextLayout layout;

  LaidOutSnippet(const TextMatchInfo& hit, const QFont& font, double width, const TextSearchPalette& colours)
      : palette(&colours) {
    // Kept snippets are drawn again and again: their glyphs stay shaped.
    layout.setCacheEnabled(true);
    layOutSnippet(layout, hit, font, width, colours);
  }

  // Draws at the origin: the painter must already be translated to the snippet's top left corner.
  void draw(QPainter& painter) const {
    painter.setPen(palette->text);
    layout.draw(&painter, {0, 0});
  }
};

namespace {

// The width of a row: the list's, which measuring rows may not be given.
int rowWidth(const QStyleOptionViewItem& option) {
  if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) return view->viewport()->width();
  return option.rect.width();
}

const TextSearchPalette& paletteOf(const QStyleOptionViewItem& option) {
  return option.widget ? TextSearchPalette::of(*option.widget) : TextSearchPalette::light();
}

// The tile's rounded rectangle with its border, as two fills: stroking the
// outline costs the list a good part of each repaint.
void fillBorderedTile(QPainter& painter, const QRectF& tile, const QColor& border, double borderWidth,
                      const QColor& fill) {
  constexpr double kTileRadius = 10;
  // The border straddles the tile's edge. At a width of 1.5 the outer shape grows by 0.75 to a
  // radius of 10.75 and the inner one shrinks by 0.75 to 9.25, leaving a ring of 1.5. The fill has
  // to be opaque, or the border colour would show through it.
  const double half = borderWidth / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(border);
  painter.drawRoundedRect(tile.adjusted(-half, -half, half, half), kTileRadius + half, kTileRadius + half);
  painter.setBrush(fill);
  painter.drawRoundedRect(tile.adjusted(half, half, -half, -half), kTileRadius - half, kTileRadius - half);
}

double snippetWidth(const QStyleOptionViewItem& option) {
  // The last 10 is the gap between arrow square and text, which painting adds as well. A row of
  // 320 leaves 320 - 12 - 20 - 24 - 10 = 254; very narrow rows get 40 so that lines can still be
  // formed.
  return std::max(40, rowWidth(option) - 2 * kTileMargin - 2 * kTilePadding - kIconSquare - 10);
}

}  // namespace

// The model is held by reference and must outlive the delegate. The predicate is called at each
// paint without a check, so it must not be empty.
SearchResultTileDelegate::SearchResultTileDelegate(const TextSearchResultModel& model,
                                                   std::function<bool(const TextMatchInfo&)> isPicked,
                                                   QObject* parent)
    : QStyledItemDelegate(parent), _model(model), _isPicked(std::move(isPicked)) {
  // Two caches go by row number and are emptied only here and on a change of width or font. Rows
  // already measured must therefore keep their hits and group starts: an insertion above them
  // would pair old heights with other rows.
  connect(&model, &QAbstractItemModel::modelReset, this, [this] {
    _heights.clear();
    _snippets.clear();
    _heightsByShape.clear();
  });
}

// Defined here because the cache deletes its layouts, which needs their complete type.
SearchResultTileDelegate::~SearchResultTileDelegate() = default;

// The width starts at -1, so the first call always records the real width and font. Call it before
// reading any of the caches.
void SearchResultTileDelegate::_keepTo(const QStyleOptionViewItem& option) const {
  const int width = rowWidth(option);
  if (width == _heightsWidth && option.font == _heightsFont) return;
  _heights.clear();
  _snippets.clear();
  _heightsByShape.clear();
  _heightsWidth = width;
  _heightsFont = option.font;
}

const SearchResultTileDelegate::LaidOutSnippet& SearchResultTileDelegate::_snippetOf(
    const QStyleOptionViewItem& option, int row, const TextSearchPalette& palette) const {
  _keepTo(option);
  // A layout made for another palette is replaced, since its match colours are baked into the
  // formats.
  if (const LaidOutSnippet* kept = _snippets.object(row); kept && kept->palette == &palette) return *kept;
  auto* laidOut = new LaidOutSnippet(_model.hit(row), snippetFont(option.font), snippetWidth(option), palette);
  // The cache takes ownership. Each entry costs 1 of 128, so the new one is not evicted on entry,
  // but a later insertion or clearing may delete it: use the returned reference at once and do not
  // keep it.
  _snippets.insert(row, laidOut);
  return *laidOut;
}

QSize SearchResultTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  _keepTo(option);
  const auto row = static_cast<size_t>(index.row());
  if (row >= _heights.size()) _heights.resize(row + 1, 0);
  // Zero can stand for "not measured" because a real height is at least 24 + 20 + 12 = 56.
  if (_heights[row] == 0) _heights[row] = _measure(option, index);
  return {_heightsWidth, _heights[row]};
}

int SearchResultTileDelegate::_measure(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool startsGroup = index.data(TextSearchResultModel::startsGroupRole).toBool();
  const int text = _snippetHeight(option, _model.hit(index.row()));
  // A snippet 47 high gives 47 + 20 + 12 = 79, or 113 with a group header; one line shorter than
  // the arrow square still gets the square's 24.
  const int tile = std::max(kIconSquare, text) + 2 * kTilePadding + 2 * kTileMargin;
  return tile + (startsGroup ? groupHeaderHeight : 0);
}

int SearchResultTileDelegate::_snippetHeight(const QStyleOptionViewItem& option, const TextMatchInfo& hit) const {
  SnippetShape shape = SnippetShape::of(hit);
  if (const auto known = _heightsByShape.constFind(shape); known != _heightsByShape.cend()) return *known;
  // Only the height is wanted: the rows painted keep their own layouts.
  QTextLayout measured;
  // The palette is needed for the layout but changes only colours, so the height holds under any
  // palette and the key leaves it out.
  const int height = layOutSnippet(measured, hit, snippetFont(option.font), snippetWidth(option), paletteOf(option));
  _heightsByShape.insert(std::move(shape), height);
  return height;
}

// Draws from the top down: the group header if there is one, the tile, the arrow square, then the
// snippet. The order matters, as the tile's fill would cover what is drawn inside it earlier.
void SearchResultTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  const TextSearchPalette& palette = paletteOf(option);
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
    // Leaves room for the 20 wide icon and a gap of 8.
    const QRect text = header.adjusted(28, 0, 0, 0);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(label).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    // Takes off the same height that measuring added, so the tile below has the same size with or
    // without a header.
    area.setTop(area.top() + groupHeaderHeight);
  }
  const bool picked = _isPicked(hit);
  const QRectF tile = QRectF(area).adjusted(kTileMargin, kTileMargin, -kTileMargin, -kTileMargin);
  fillBorderedTile(*painter, tile, picked ? palette.accent : palette.border, picked ? 1.5 : 1,
                   picked ? palette.tileSelected : palette.tileBackground);
  const QRectF icon(tile.left() + kTilePadding, tile.top() + kTilePadding, kIconSquare, kIconSquare);
  // The pen is still off from filling the tile, so the square gets no outline.
  painter->setBrush(picked ? palette.accent : palette.iconSquare);
  painter->drawRoundedRect(icon, 6, 6);
  painter->setPen(picked ? QColor(Qt::white) : palette.accent);
  QFont arrow = option.font;
  arrow.setPixelSize(13);
  painter->setFont(arrow);
  painter->drawText(icon, Qt::AlignCenter, QStringLiteral("↗"));
  // Moves the origin to the snippet's corner, where its layout draws itself; the restore below
  // undoes this for the next row.
  painter->translate(icon.right() + 10, tile.top() + kTilePadding);
  _snippetOf(option, index.row(), palette).draw(*painter);
  painter->restore();
}
