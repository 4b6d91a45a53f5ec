/*
 * Paints the closed drop-down by hand and opens a popup whose rows are drawn with the same
 * helpers. Both draw from the groups and the chosen id last handed to setGroups. A tap on a row
 * goes through _choose, which closes the popup and passes the id to the callback; the selection
 * itself stays as it was until the owner calls setGroups again. The rows are built on opening from
 * copies of the groups, so a setGroups call while the menu is open changes only the closed box.
 */
#include "pages/study/cards/review_group_selector.h"

#include "pages/study/cards/cards_view_palette.h"
#include "pages/widgets/icon_glyph.h"

#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr char32_t groupBadgeIcon = 0xE866;
constexpr char32_t dropDownIcon = 0xE5C5;
constexpr int menuPadding = 4;

QString cardCountText(const ReviewCardGroup& group) { return QString::number(group.cardCount) + QStringLiteral(" 张"); }

// A rounded pill with the text in the accent colour; gives the width it took.
// Both take the widget's text font: the painter may hold the icon font.
double paintPill(QPainter& painter, QFont font, const QRectF& row, const QString& text, const CardsViewPalette& palette) {
  // The font is a copy, so the caller's font keeps its size and weight.
  font.setPixelSize(11);
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  // Measured after setFont, since the metrics follow the painter's current font. The 14 leaves 7
  // pixels on each side: a text 20 wide gives a pill 34 wide.
  const double width = painter.fontMetrics().horizontalAdvance(text) + 14;
  // Anchored to the right edge of the row; callers use the returned width to end the name before
  // it.
  const QRectF pill(row.right() - width, row.center().y() - 10, width, 20);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette.iconBadgeBackground);
  painter.drawRoundedRect(pill, 10, 10);
  painter.setPen(palette.accent);
  painter.drawText(pill, Qt::AlignCenter, text);
  return width;
}

// Cuts a name that is too long with an ellipsis at its right end, measured in the font set here,
// so setFont has to come before fontMetrics.
void paintName(QPainter& painter, QFont font, const QRectF& box, const QString& name, const QColor& colour) {
  font.setPixelSize(13);
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(name, Qt::ElideRight, int(box.width())));
}

// One group of the open menu: its badge, its name on one line and its count.
class ReviewGroupMenuEntry : public QWidget {
 public:
  ReviewGroupMenuEntry(QWidget* parent, ReviewCardGroup group, bool chosen, std::function<void()> onTap)
      : QWidget(parent), _group(std::move(group)), _chosen(chosen), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("review_group_menu_item_") + _group.id);
    setFixedHeight(ReviewGroupSelector::menuRowHeight);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves; without it the underMouse() look
    // in paintEvent could go stale.
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const CardsViewPalette& palette = CardsViewPalette::of(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(rect()).adjusted(6, 3, -6, -3);
    // The chosen colour wins over the hover colour when both apply.
    if (_chosen || underMouse()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(_chosen ? palette.surfaceSelected : palette.mutedSurface);
      painter.drawRoundedRect(row, 10, 10);
    }
    const QRectF badge(row.left() + 6, row.center().y() - 12, 24, 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.iconBadgeBackground);
    painter.drawRoundedRect(badge, 8, 8);
    painter.setFont(IconGlyph::font(15));
    painter.setPen(palette.accent);
    painter.drawText(badge, Qt::AlignCenter, IconGlyph::text(groupBadgeIcon));
    // The painter holds the icon font at this point, hence the widget's own font() is passed on.
    const double pill = paintPill(painter, font(), row.adjusted(0, 0, -8, 0), QString::number(_group.cardCount), palette);
    // The name gets what is left between badge and pill, with gaps of 10 and 8. In an entry 200
    // wide the row spans 6 to 194 and the badge ends at 36; with a pill of 30 the name runs from
    // 46 for 102 pixels to 148, and the pill starts at 156.
    paintName(painter, font(), QRectF(badge.right() + 10, row.top(), row.right() - 8 - pill - 8 - badge.right() - 10, row.height()),
              _group.name, palette.textPrimary);
  }
  // Acts on release, and only inside the entry, so dragging off it before letting go cancels the
  // tap.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
  }

 private:
  ReviewCardGroup _group;
  bool _chosen;
  std::function<void()> _onTap;
};

}  // namespace

ReviewGroupSelector::ReviewGroupSelector(QWidget* parent, std::function<void(const QString&)> onSelect)
    : QWidget(parent), _onSelect(std::move(onSelect)) {
  setObjectName(QStringLiteral("review_group_selector"));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(36);
}

void ReviewGroupSelector::setGroups(std::vector<ReviewCardGroup> groups, std::optional<QString> selectedId) {
  _groups = std::move(groups);
  _selectedId = std::move(selectedId);
  update();
}

// An empty _selectedId equals no id, so it gives null, as does an id that is not in the list. The
// pointer leads into _groups and is valid only until the next setGroups.
const ReviewCardGroup* ReviewGroupSelector::_selected() const {
  const auto found = std::find_if(_groups.begin(), _groups.end(),
                                  [&](const ReviewCardGroup& group) { return group.id == _selectedId; });
  return found == _groups.end() ? nullptr : &*found;
}

QString ReviewGroupSelector::shownName() const {
  const ReviewCardGroup* selected = _selected();
  return selected ? selected->name : hint;
}

QString ReviewGroupSelector::shownCount() const {
  const ReviewCardGroup* selected = _selected();
  return selected ? cardCountText(*selected) : QString();
}

void ReviewGroupSelector::paintEvent(QPaintEvent*) {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the one-pixel border on whole pixels, which keeps it sharp and
  // inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(_menu ? palette.borderSelected : palette.border, 1));
  painter.setBrush(isEnabled() ? palette.fieldBackground : palette.mutedSurface);
  painter.drawRoundedRect(box, 12, 12);
  const QRectF arrow(box.right() - 28, box.top(), 22, box.height());
  painter.setFont(IconGlyph::font(20));
  painter.setPen(isEnabled() ? palette.textSecondary : palette.textMuted);
  painter.drawText(arrow, Qt::AlignCenter, IconGlyph::text(dropDownIcon));
  // Ends 4 pixels before the arrow: at a width of 200 the box ends at 199.5, the arrow starts at
  // 171.5 and this area runs from 12.5 to 167.5.
  const QRectF inner = box.adjusted(12, 0, -(box.right() - arrow.left()) - 4, 0);
  const ReviewCardGroup* selected = _selected();
  if (!selected) {
    paintName(painter, font(), inner, hint, palette.textMuted);
    return;
  }
  const double pill = paintPill(painter, font(), inner, cardCountText(*selected), palette);
  paintName(painter, font(), inner.adjusted(0, 0, -pill - 8, 0), selected->name,
            isEnabled() ? palette.textPrimary : palette.textMuted);
}

void ReviewGroupSelector::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openMenu();
}

void ReviewGroupSelector::changeEvent(QEvent* event) {
  // A menu left open would still accept a tap on a row after the selector was disabled.
  if (event->type() == QEvent::EnabledChange && !isEnabled() && _menu) _menu->close();
  QWidget::changeEvent(event);
}

void ReviewGroupSelector::openMenu() {
  // _menu is non-null while a menu exists, so a second call does not stack another popup on it.
  if (!isEnabled() || _groups.empty() || _menu) return;
  auto* menu = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
  menu->setObjectName(QStringLiteral("review_group_menu"));
  // Closing destroys the menu, which resets the _menu pointer and lets openMenu work again.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  menu->setStyleSheet(QStringLiteral("QFrame#review_group_menu { background: %1; border: 1px solid %2; border-radius: 12px; }")
                          .arg(palette.menuSurface.name(), palette.menuBorder.name()));
  auto* outer = new QVBoxLayout(menu);
  outer->setContentsMargins(menuPadding, menuPadding, menuPadding, menuPadding);
  auto* scroll = new QScrollArea(menu);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* column = new QWidget(scroll);
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  // The id is captured by value because the loop's reference does not outlive a later change of
  // _groups.
  for (const ReviewCardGroup& group : _groups)
    rows->addWidget(new ReviewGroupMenuEntry(column, group, group.id == _selectedId, [this, id = group.id] { _choose(id); }));
  scroll->setWidget(column);
  // setWidget fills it; the menu's surface shows instead.
  column->setAutoFillBackground(false);
  outer->addWidget(scroll);
  // Three groups give 3 * 44 + 8 = 140. Seven give 316; eight would need 360, so the height stops
  // at 320 and the rest is scrolled to.
  const int height = std::min(menuMaxHeight, int(_groups.size()) * menuRowHeight + 2 * menuPadding);
  // The popup is a window of its own and needs screen coordinates; it opens 4 pixels below the
  // selector at the same width.
  menu->setGeometry(QRect(mapToGlobal(QPoint(0, this->height() + 4)), QSize(width(), height)));
  _menu = menu;
  // Repaints so that the border loses its open-menu colour.
  connect(menu, &QObject::destroyed, this, [this] { update(); });
  menu->show();
  update();
}

void ReviewGroupSelector::_choose(const QString& groupId) {
  // The menu closes before the callback runs. With WA_DeleteOnClose the deletion is deferred, so
  // the tapped row, and the id its handler holds, last until this call returns.
  if (_menu) _menu->close();
  if (_onSelect) _onSelect(groupId);
}
