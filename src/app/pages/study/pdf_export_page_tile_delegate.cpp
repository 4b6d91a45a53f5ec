/*
 * Paints the tiles of an item view from two sources: the page number comes from the model index,
 * while preview, selection and current page come from Sources at paint time. The model therefore
 * knows nothing of selection or render state, and a change in either shows only after the view is
 * repainted. sizeHint gives every index the same size, the one last set with setTileSize.
 */
#include "pages/study/pdf_export_page_tile_delegate.h"

#include "pages/study/pdf_export_colors.h"
#include "pages/widgets/icon_glyph.h"

#include <QPainter>

namespace {

constexpr char32_t tileDocumentIcon = 0xE873;
constexpr char32_t tileCheckIcon = 0xE86C;
constexpr char32_t tileEmptyCircleIcon = 0xE836;
constexpr char32_t tilePendingIcon = 0xE88B;

}  // namespace

PdfExportPageTileDelegate::PdfExportPageTileDelegate(QObject* parent, Sources sources)
    : QStyledItemDelegate(parent), _sources(std::move(sources)) {}

QSize PdfExportPageTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return _tileSize; }

void PdfExportPageTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  const int pageNumber = index.data(pageNumberRole).toInt();
  const PdfExportColors colors(option.palette);
  const bool selected = _sources.isSelected(pageNumber);
  // The view uses one painter for its items, so pen, brush, font and hints are put back at the
  // end; otherwise they would leak into the next tile.
  painter->save();
  painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  // One pixel of inset keeps the outer half of the 2 pixel selection border inside the item's
  // rectangle.
  const QRectF tile = QRectF(option.rect).adjusted(1, 1, -1, -1);
  // The 32 pixels left free at the bottom hold the page number, whose box starts 28 above the
  // tile's lower edge.
  const QRectF preview = tile.adjusted(8, 8, -8, -32);
  // lighter() with a factor below 100 darkens, so the unselected border recedes on a dark palette
  // as well as on a light one.
  painter->setPen(QPen(selected ? colors.accent : colors.neutral.lighter(colors.dark ? 80 : 160), selected ? 2 : 1));
  painter->setBrush(colors.card);
  painter->drawRoundedRect(tile, 10, 10);

  // The shared pointer is held for the whole paint, so the image stays alive even if the cache
  // drops the entry.
  const PdfExportThumbnailCache::Entry thumbnail = _sources.thumbnail(pageNumber);
  painter->setPen(colors.neutral);
  if (thumbnail && thumbnail->state == PdfExportThumbnailCache::Thumbnail::State::ready) {
    // Fits the image without distortion and centres it. With the default 180 by 281 tile the
    // preview area is 162 by 239, so a 600 by 800 image becomes 162 by 216 with 11.5 free above
    // and below.
    const QSizeF size = QSizeF(thumbnail->image.size()).scaled(preview.size(), Qt::KeepAspectRatio);
    const QRectF placed(preview.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter->drawImage(placed, thumbnail->image);
    painter->setPen(QPen(colors.neutral.lighter(150), 0.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(placed);
  } else if (thumbnail && thumbnail->state == PdfExportThumbnailCache::Thumbnail::State::failed) {
    painter->drawText(preview, Qt::AlignCenter, QStringLiteral("预览失败"));
  } else {
    // A null entry counts as pending, which leaves the document icon to the empty state.
    const bool pending = !thumbnail || thumbnail->state == PdfExportThumbnailCache::Thumbnail::State::pending;
    painter->setFont(IconGlyph::font(pending ? 22 : 36));
    painter->drawText(preview, Qt::AlignCenter, IconGlyph::text(pending ? tilePendingIcon : tileDocumentIcon));
  }

  // An optional without a value equals no number, so no tile gets the badge when there is no
  // current page.
  if (_sources.currentPageNumber == pageNumber) {
    QFont small = option.font;
    small.setPixelSize(11);
    small.setWeight(QFont::DemiBold);
    painter->setFont(small);
    const QRectF badge(preview.left() + 4, preview.top() + 4, 44, 18);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors.badge);
    painter->drawRoundedRect(badge, 9, 9);
    painter->setPen(Qt::white);
    painter->drawText(badge, Qt::AlignCenter, QStringLiteral("当前页"));
  }
  painter->setFont(IconGlyph::font(22));
  painter->setPen(selected ? colors.accent : colors.neutral);
  const QRectF mark(preview.right() - 26, preview.top() + 2, 24, 24);
  if (selected) {
    painter->setBrush(Qt::white);
    painter->setPen(Qt::NoPen);
    painter->drawEllipse(mark.adjusted(4, 4, -4, -4));
    // The disc was drawn with no pen, and text drawn with no pen does not appear, so the accent
    // pen has to be set again before the mark.
    painter->setPen(colors.accent);
  }
  painter->drawText(mark, Qt::AlignCenter, IconGlyph::text(selected ? tileCheckIcon : tileEmptyCircleIcon));
  QFont number = option.font;
  number.setPixelSize(13);
  painter->setFont(number);
  painter->setPen(colors.text);
  painter->drawText(QRectF(tile.left(), tile.bottom() - 28, tile.width(), 24), Qt::AlignCenter,
                    QString::number(pageNumber));
  painter->restore();
}
