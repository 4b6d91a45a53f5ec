/*
 * Draws study sets as cards or rows and turns clicks on them into callbacks. Item numbers run one
 * ahead of set indices: item 0 is the create item, and item n shows _studySets[n - 1]. Painting
 * and hit testing share the same geometry, where visibleItems() picks the range, itemRect() places
 * an item and the small rect helpers divide it. Finished items are kept as pixmaps in _tiles, so a
 * change to anything drawn on an item has to end in invalidateTiles(), and a change to item count,
 * mode or size in updateScrollRange().
 */
#include "pages/home/study_set_collection_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "controllers/sync_controller.h"
#include "base/registered_controller.h"
#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "pages/home/study_set_visuals.h"
#include "pages/widgets/sync_status_badge.h"
#include "utils/dashed_path.h"

namespace {

constexpr int kMargin = 20;
constexpr int kGapX = 18;
constexpr int kGapY = 18;
// 142 / 0.79 is 179.7; adding 0.5 before the cast rounds it to 180 instead of cutting it to 179.
// With the footer a card is then 244 high.
constexpr int kCoverHeight = int(StudySetCollectionView::tileWidth / StudySetCollectionView::coverAspect + 0.5);
constexpr int kFooterHeight = 64;
constexpr int kRowHeight = 84;
constexpr int kRowCover = 60;
constexpr int kArrowZone = 52;
constexpr int kBadge = 24;

QRect coverRectOf(const QRect& tile) { return {tile.left(), tile.top(), tile.width(), kCoverHeight}; }
QRect footerRectOf(const QRect& tile) { return {tile.left(), tile.top() + kCoverHeight, tile.width(), kFooterHeight}; }
// QRect::right() is the last column inside the rectangle, hence the + 1: a row with left 20 and
// width 360 has right() 379, and its zone covers columns 328 to 379.
QRect arrowZoneOf(const QRect& row) { return {row.right() - kArrowZone + 1, row.top(), kArrowZone, row.height()}; }
QRect rowCoverOf(const QRect& row) {
  return {row.left(), row.top() + (row.height() - kRowCover) / 2, kRowCover, kRowCover};
}

QFont sized(QFont font, int pixels, bool bold = false) {
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// The few fonts of the items, made once per font of the view rather than
// for every item of every frame.
struct ItemFonts {
  QFont base;
  QFont title, rowTitle, small, smallRow, createLabel;
  explicit ItemFonts(const QFont& font)
      : base(font),
        title(sized(font, 14, true)),
        rowTitle(sized(font, 15, true)),
        small(sized(font, 11)),
        smallRow(sized(font, 12)),
        createLabel(sized(font, 14, true)) {}
};

// Keeps a single cached set, rebuilt in place when the view's font differs from the one it was
// made from. The returned reference therefore shows other fonts after a call with another font, so
// use it at once rather than store it.
const ItemFonts& fontsFor(const QFont& font) {
  static std::optional<ItemFonts> fonts;
  if (!fonts || fonts->base != font) fonts.emplace(font);
  return *fonts;
}

}  // namespace

StudySetCollectionView::StudySetCollectionView(Callbacks callbacks, QWidget* parent)
    : QAbstractScrollArea(parent), _callbacks(std::move(callbacks)), _sync(registeredController<SyncController>()) {
  setFrameShape(QFrame::NoFrame);
  // A settings change can alter the badges, which are drawn into the tiles, so the tiles have to
  // go. The subscription's lambda holds this; _syncSettings is declared after _sync and so is
  // destroyed before it.
  if (_sync) _syncSettings = _sync->settingsRevision.subscribe([this](qint64) { invalidateTiles(); });
  // Without tracking, Qt sends move events only while a button is held, and the hover would not
  // follow the pointer.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(40);
}

void StudySetCollectionView::setStudySets(std::vector<StudySet> studySets) {
  _studySets = std::move(studySets);
  // _coverFiles runs parallel to _studySets and coverOf() indexes it unchecked, so both must
  // change together. The empty slots make each cover resolve again on its next paint.
  _coverFiles.assign(_studySets.size(), std::nullopt);
  _hoveredItem = -1;
  updateScrollRange();
  invalidateTiles();
}

void StudySetCollectionView::setViewMode(StudySetViewMode mode) {
  if (_viewMode == mode) return;
  _viewMode = mode;
  // An offset in one layout points to unrelated items in the other, so a real change of mode
  // starts at the top. Setting the current mode again returns above and keeps the scroll position.
  verticalScrollBar()->setValue(0);
  updateScrollRange();
  invalidateTiles();
}

void StudySetCollectionView::setStudySetsDirectory(QString directory) {
  _studySetsDirectory = std::move(directory);
  // Covers resolved against the former folder, including those found to be absent, are forgotten
  // here.
  _coverFiles.assign(_studySets.size(), std::nullopt);
  invalidateTiles();
}

// The last column needs no gap after it, so one gap is added to the width before dividing. A
// viewport 700 wide leaves 660, and 678 / 160 gives 4 columns, which take 4 * 142 + 3 * 18 = 622.
// A viewport too narrow for one tile still gets one column, which also keeps the divisions by
// columns valid.
StudySetCollectionView::Grid StudySetCollectionView::grid() const {
  const int available = std::max(tileWidth, viewport()->width() - 2 * kMargin);
  const int columns = std::max(1, (available + kGapX) / (tileWidth + kGapX));
  return {columns, tileWidth + kGapX, kCoverHeight + kFooterHeight + kGapY, kMargin};
}

int StudySetCollectionView::contentHeight() const {
  if (_viewMode == StudySetViewMode::list) return itemCount() * kRowHeight + 2 * 8;
  const Grid g = grid();
  // Rounds up so that a partly filled row counts: 9 items in 4 columns give (9 + 3) / 4 = 3 rows,
  // and a height of 10 + 3 * 262 + 20 = 816.
  const int rows = (itemCount() + g.columns - 1) / g.columns;
  return kMargin / 2 + rows * g.stepY + kMargin;
}

void StudySetCollectionView::updateScrollRange() {
  verticalScrollBar()->setPageStep(viewport()->height());
  // Content shorter than the viewport gives the range 0 to 0. Qt pulls the current value into the
  // new range, so a list that shrinks does not stay scrolled past its end.
  verticalScrollBar()->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

QRect StudySetCollectionView::itemRect(int item) const {
  const int scroll = verticalScrollBar()->value();
  if (_viewMode == StudySetViewMode::list) {
    return {kMargin, 8 + item * kRowHeight - scroll, std::max(0, viewport()->width() - 2 * kMargin), kRowHeight};
  }
  const Grid g = grid();
  // With 4 columns and no scroll, item 5 lies in column 1 of row 1, at left 20 + 160 = 180 and top
  // 10 + 262 = 272. Scrolling only shifts the top, so items above the view have negative tops.
  return {g.left + (item % g.columns) * g.stepX, kMargin / 2 + (item / g.columns) * g.stepY - scroll, tileWidth,
          kCoverHeight + kFooterHeight};
}

// Returns a half-open range, first included and last not, found by division so that its cost does
// not grow with the library. For rows at scroll 200 in a viewport 600 high, first is 192 / 84 = 2
// and last is 792 / 84 + 1 = 10. The offsets must match the top margins in itemRect(), or items at
// the edges would go missing.
std::pair<int, int> StudySetCollectionView::visibleItems() const {
  const int scroll = verticalScrollBar()->value();
  const int bottom = scroll + viewport()->height();
  if (_viewMode == StudySetViewMode::list) {
    const int first = std::max(0, (scroll - 8) / kRowHeight);
    return {first, std::min(itemCount(), (bottom - 8) / kRowHeight + 1)};
  }
  const Grid g = grid();
  const int firstRow = std::max(0, (scroll - kMargin / 2) / g.stepY);
  const int lastRow = (bottom - kMargin / 2) / g.stepY;
  return {firstRow * g.columns, std::min(itemCount(), (lastRow + 1) * g.columns)};
}

// Takes a viewport position and gives the anchor in viewport coordinates too; mouseReleaseEvent()
// maps it to the widget. Margins and the gaps between cards belong to no item and give none.
std::optional<StudySetCollectionView::Hit> StudySetCollectionView::hitAt(QPoint position) const {
  const auto [first, last] = visibleItems();
  for (int item = first; item < last; ++item) {
    const QRect box = itemRect(item);
    if (!box.contains(position)) continue;
    // This has to come before any use of item - 1, which for the create item would be no valid set
    // index.
    if (item == 0) return Hit{Target::create, -1, box};
    // A badge that has a failure to explain takes its own taps.
    const auto badge = syncBadgeRect(item - 1, box);
    // A badge rectangle exists only when _sync is set, so testing it first guards the dereference.
    // A badge without a failure to show falls through, and the click counts for the cover or row
    // beneath it.
    if (badge && badge->contains(position) &&
        SyncStatusBadge::_canShowFailureDetail(_sync->settingOf(_studySets[size_t(item - 1)].id))) {
      return Hit{Target::syncFailure, item - 1, *badge};
    }
    if (_viewMode == StudySetViewMode::list) {
      const QRect arrow = arrowZoneOf(box);
      if (arrow.contains(position)) return Hit{Target::menu, item - 1, arrow};
      return Hit{Target::open, item - 1, box};
    }
    const QRect footer = footerRectOf(box);
    if (footer.contains(position)) return Hit{Target::menu, item - 1, footer};
    return Hit{Target::open, item - 1, coverRectOf(box)};
  }
  return std::nullopt;
}

void StudySetCollectionView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const auto hit = hitAt(event->position().toPoint());
  if (!hit) return;
  // The callbacks may replace the list: hand them a copy of the set.
  const QRect anchor(viewport()->mapTo(this, hit->anchor.topLeft()), hit->anchor.size());
  // The target is taken from where the button is released; the position of the press plays no
  // part.
  switch (hit->target) {
    case Target::create:
      if (_callbacks.onCreate) _callbacks.onCreate(anchor);
      break;
    case Target::open:
      if (_callbacks.onOpen) _callbacks.onOpen(StudySet(_studySets[size_t(hit->setIndex)]));
      break;
    case Target::menu:
      if (_callbacks.onMenu) {
        _callbacks.onMenu(StudySet(_studySets[size_t(hit->setIndex)]), anchor, _viewMode == StudySetViewMode::card);
      }
      break;
    case Target::syncFailure:
      // hitAt() answers syncFailure only after syncBadgeRect() gave a rectangle, which requires
      // _sync, so it is not null here.
      SyncStatusBadge::showFailureDetail(*_sync, *this, _sync->settingOf(_studySets[size_t(hit->setIndex)].id));
      break;
  }
}

void StudySetCollectionView::mouseMoveEvent(QMouseEvent* event) {
  const auto hit = hitAt(event->position().toPoint());
  // Turns the set index back into an item number: -1 for the create item becomes 0, set 3 becomes
  // 4, and no hit is -1. Cover, footer and badge of one card give the same number, so moving
  // between them causes no repaint.
  const int hovered = hit ? hit->setIndex + 1 : -1;
  viewport()->setCursor(hit ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (hovered == _hoveredItem) return;
  _hoveredItem = hovered;
  viewport()->update();
}

void StudySetCollectionView::leaveEvent(QEvent*) {
  _hoveredItem = -1;
  viewport()->update();
}

void StudySetCollectionView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // Colours and fonts are baked into the tiles, so a theme or font change must discard them.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) invalidateTiles();
}

void StudySetCollectionView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The tiles need no clearing here: cards keep their size, and tileOf() notices rows whose width
  // has changed.
  updateScrollRange();
}

// The outer optional tells whether the slot was resolved, the inner one whether a cover was found.
// The conditional below yields an optional<QString>, so even its nullopt fills the outer optional;
// the lookup is then not repeated for a set without a cover, and *slot is valid.
const std::optional<QString>& StudySetCollectionView::coverOf(int setIndex) const {
  auto& slot = _coverFiles[size_t(setIndex)];
  if (!slot) {
    slot = _studySetsDirectory.isEmpty()
               ? std::nullopt
               : StudySetVisuals::coverFile(_studySets[size_t(setIndex)], _studySetsDirectory);
  }
  return *slot;
}

// The result is relative to the item rectangle passed in. hitAt() passes the item's place in the
// viewport and the paint methods a box at the origin, so a badge is clickable exactly where it is
// drawn. The style must match the one given to SyncStatusBadge::paint(), as the size depends on
// it.
std::optional<QRect> StudySetCollectionView::syncBadgeRect(int setIndex, const QRect& item) const {
  if (!_sync) return std::nullopt;
  const StudySet& set = _studySets[size_t(setIndex)];
  const bool card = _viewMode == StudySetViewMode::card;
  const QSize size = SyncStatusBadge::sizeOf(_sync->settingOf(set.id), set,
                                             card ? SyncStatusBadge::Style::card : SyncStatusBadge::Style::compact);
  const QRect cover = card ? coverRectOf(item) : rowCoverOf(item);
  return QRect(cover.topLeft() + (card ? QPoint(6, 6) : QPoint(2, 2)), size);
}

void StudySetCollectionView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  const auto [first, last] = visibleItems();
  const int from = first, to = last;
  // Tiles of items far from view are let go, so memory stays bounded.
  const int keep = std::max(1, last - first) * 2;
  // With items 10 to 17 in view, keep is 16 and tiles from -6 to 33 stay, so at most about five
  // views' worth is held.
  std::erase_if(_tiles, [&](const auto& tile) { return tile.first < from - keep || tile.first >= to + keep; });
  for (int item = first; item < last; ++item) {
    const QRect box = itemRect(item);
    painter.drawPixmap(box.topLeft(), tileOf(item, box.size()));
    // Hover is laid over the copied tile and is not part of it, so moving the pointer redraws no
    // tile.
    if (item == _hoveredItem) paintHover(painter, box);
  }
}

void StudySetCollectionView::invalidateTiles() {
  _tiles.clear();
  viewport()->update();
}

const QPixmap& StudySetCollectionView::tileOf(int item, QSize size) const {
  const qreal ratio = viewport()->devicePixelRatioF();
  // A missing entry is inserted as a null pixmap, which the next test sends to drawing. References
  // into an unordered_map survive later insertions, so the result holds until its entry is erased.
  QPixmap& tile = _tiles[item];
  if (tile.isNull() || tile.size() != size * ratio) {
    // Items are drawn once and then copied while the list scrolls.
    tile = QPixmap(size * ratio);
    // The pixmap is sized in device pixels, for example 213 x 366 for a 142 x 244 card at ratio
    // 1.5. Setting the ratio lets the paint methods go on in logical coordinates. A changed ratio
    // fails the size test above and redraws the tile sharply.
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box(QPoint(0, 0), size);
    if (_viewMode == StudySetViewMode::list) {
      paintRow(painter, item, box);
    } else {
      paintCard(painter, item, box);
    }
  }
  return tile;
}

void StudySetCollectionView::paintHover(QPainter& painter, const QRect& box) const {
  const bool card = _viewMode == StudySetViewMode::card;
  QColor hover = card ? QColor(255, 255, 255) : HomeDesign::primaryText(*this);
  // A card lightens only its cover, with white at 30 of 255; a row is tinted over its full width
  // with the text colour at 10 of 255, which shows on light and dark themes alike.
  hover.setAlpha(card ? 30 : 10);
  QPainterPath area;
  area.addRoundedRect(QRectF(card ? coverRectOf(box) : box), card ? 8 : 0, card ? 8 : 0);
  painter.fillPath(area, hover);
}

void StudySetCollectionView::paintCreateCover(QPainter& painter, const QRectF& box) const {
  QPainterPath outline;
  // The inset of 1 keeps the outline's 1.4 wide stroke, 0.7 of it outside the path, within the
  // box.
  outline.addRoundedRect(box.adjusted(1, 1, -1, -1), 12, 12);
  QColor fill = HomeDesign::themeForIndex(0).accentColor;
  fill.setAlpha(14);
  painter.fillPath(outline, fill);
  painter.setPen(QPen(HomeDesign::themeForIndex(0).accentColor, 1.4));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(createDashedPath(outline, 6, 4));
  const double glyph = std::min(box.width(), box.height()) * 0.34;
  HomeIcon::paint(painter, QRectF(box.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), HomeIcon::add,
                  HomeDesign::themeForIndex(0).accentColor);
}

void StudySetCollectionView::paintTitle(QPainter& painter, const QRectF& box, const StudySet& set, int flags,
                                        bool lockIcon, bool chevron) const {
  const QFont& title = fontsFor(font()).title;
  const QFontMetricsF metrics(title);
  // Each icon reserves 18, and the name is elided to what remains: in a box 142 wide with a
  // chevron it gets at most 124. Centring counts the icons as well, so name and icons are centred
  // as one group.
  const double extra = (lockIcon ? 18 : 0) + (chevron ? 18 : 0);
  const QString name = metrics.elidedText(set.name, Qt::ElideRight, std::max(0.0, box.width() - extra));
  const double nameWidth = metrics.horizontalAdvance(name);
  const double start = (flags & Qt::AlignHCenter) ? box.center().x() - (nameWidth + extra) / 2 : box.left();
  painter.setFont(title);
  painter.setPen(HomeDesign::primaryText(*this));
  painter.drawText(QRectF(start, box.top(), nameWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
  double x = start + nameWidth + 2;
  if (lockIcon) {
    HomeIcon::paint(painter, QRectF(x, box.center().y() - 7, 14, 14), HomeIcon::lockOutline,
                    HomeDesign::secondaryText(*this));
    x += 18;
  }
  if (chevron) {
    HomeIcon::paint(painter, QRectF(x, box.center().y() - 8, 16, 16), HomeIcon::expandMore,
                    HomeDesign::secondaryText(*this));
  }
}

void StudySetCollectionView::paintCard(QPainter& painter, int item, const QRect& box) const {
  const QRect cover = coverRectOf(box);
  const QRect footer = footerRectOf(box);
  if (item == 0) {
    paintCreateCover(painter, cover);
    painter.setPen(HomeDesign::primaryText(*this));
    painter.setFont(fontsFor(font()).createLabel);
    painter.drawText(QRect(footer.left(), footer.top() + 8, footer.width(), 20), Qt::AlignCenter,
                     QStringLiteral("新建"));
    painter.setPen(HomeDesign::secondaryText(*this));
    painter.setFont(fontsFor(font()).small);
    painter.drawText(QRect(footer.left(), footer.top() + 30, footer.width(), 16), Qt::AlignCenter,
                     QStringLiteral("点击新建学习集"));
    return;
  }
  const StudySet& set = _studySets[size_t(item - 1)];
  if (HomeDesign::hasCardShadow(*this)) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 0x0F));
    // Drawn before the cover, 6 lower and 3 narrower on each side, so that only its lower edge
    // shows, in the strip above the title.
    painter.drawRoundedRect(QRectF(cover).translated(0, 6).adjusted(3, 0, -3, 0), 10, 10);
  }
  StudySetVisuals::paintCover(painter, cover, set, coverOf(item - 1), 4, 12);
  if (set.isProtected) {
    const QRectF badge(cover.right() - kBadge - 6, cover.top() + 6, kBadge, kBadge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 110));
    painter.drawEllipse(badge);
    HomeIcon::paint(painter, badge.adjusted(5, 5, -5, -5), HomeIcon::lockOutline, Qt::white);
  }
  if (const auto sync = syncBadgeRect(item - 1, box)) {
    SyncStatusBadge::paint(painter, sync->topLeft(), _sync->settingOf(set.id), set, SyncStatusBadge::Style::card);
  }
  // The lock is left out of the title because the badge on the cover already shows protection;
  // paintRow() has no such badge and puts it in the title.
  paintTitle(painter, QRectF(footer.left(), footer.top() + 6, footer.width(), 20), set, Qt::AlignHCenter, false, true);
  painter.setFont(fontsFor(font()).small);
  painter.setPen(HomeDesign::secondaryText(*this));
  painter.drawText(QRect(footer.left(), footer.top() + 27, footer.width(), 16), Qt::AlignCenter,
                   StudySetVisuals::formatDate(set.creationTime));
  const double tagsHeight = StudySetVisuals::tagLineHeight(true);
  const QRectF tagLine(footer.left(), footer.top() + 45, footer.width(), tagsHeight);
  const double offset = std::max(0.0, (tagLine.width() - StudySetVisuals::tagsWidth(set.tags, true)) / 2);
  StudySetVisuals::paintTags(painter, tagLine.adjusted(offset, 0, 0, 0), set.tags, true);
}

void StudySetCollectionView::paintRow(QPainter& painter, int item, const QRect& box) const {
  const QRect cover = rowCoverOf(box);
  const int textLeft = cover.right() + 16;
  // Each row draws the line above itself, since its tile cannot reach into its neighbour. The
  // create row and the first set have none.
  if (item > 1) {
    painter.setPen(QPen(HomeDesign::border(*this), 1));
    painter.drawLine(textLeft, box.top(), box.right(), box.top());
  }
  if (item == 0) {
    paintCreateCover(painter, cover);
    painter.setPen(HomeDesign::primaryText(*this));
    painter.setFont(fontsFor(font()).rowTitle);
    painter.drawText(QRect(textLeft, box.top() + 20, box.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("新建"));
    painter.setPen(HomeDesign::secondaryText(*this));
    painter.setFont(fontsFor(font()).smallRow);
    painter.drawText(QRect(textLeft, box.top() + 44, box.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("点击新建学习集"));
    return;
  }
  const StudySet& set = _studySets[size_t(item - 1)];
  StudySetVisuals::paintCover(painter, cover, set, coverOf(item - 1), 6, 6, true);
  if (const auto sync = syncBadgeRect(item - 1, box)) {
    SyncStatusBadge::paint(painter, sync->topLeft(), _sync->settingOf(set.id), set, SyncStatusBadge::Style::compact);
  }
  const QRect arrow = arrowZoneOf(box);
  // Ends the text 8 before the arrow zone. In a row 360 wide the text starts at 75 and the zone at
  // 308, which leaves 225.
  const double textWidth = arrow.left() - textLeft - 8;
  paintTitle(painter, QRectF(textLeft, box.top() + 12, textWidth, 22), set, Qt::AlignLeft, set.isProtected, false);
  painter.setFont(fontsFor(font()).smallRow);
  painter.setPen(HomeDesign::secondaryText(*this));
  painter.drawText(QRectF(textLeft, box.top() + 36, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   StudySetVisuals::formatDate(set.creationTime));
  StudySetVisuals::paintTags(painter, QRectF(textLeft, box.top() + 56, textWidth, StudySetVisuals::tagLineHeight(true)),
                             set.tags, true);
  HomeIcon::paint(painter, QRectF(arrow.center() - QPointF(11, 11), QSizeF(22, 22)), HomeIcon::expandMore,
                  HomeDesign::secondaryText(*this));
}
