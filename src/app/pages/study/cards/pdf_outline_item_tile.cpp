/*
 * Lays out one outline entry as a row of fold control, title, page number and menu button, and
 * passes clicks on to the callbacks of Actions. The children are made without colours;
 * _applyColours sets them once all exist and again on each palette change. The fold state is fixed
 * when the tile is made: a click on the arrow only calls back, so showing the other state takes a
 * new tile.
 */
#include "pages/study/cards/pdf_outline_item_tile.h"

#include "pages/study/cards/cards_view_palette.h"
#include "pages/study/study_detail_icon.h"
#include "pages/widgets/elided_label.h"
#include "theme/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {

// Unfolded, the middle point lies lowest and the arrow points down; folded, it lies furthest right
// and the arrow points right.
QIcon foldIcon(bool unfolded, const QColor& colour) {
  return drawnLineIcon(colour, 16, [unfolded](QPainter& painter) {
    painter.drawPolyline(unfolded ? QPolygonF({{7, 10}, {12, 15}, {17, 10}}) : QPolygonF({{10, 7}, {15, 12}, {10, 17}}));
  });
}

}  // namespace

// Depth 0 gives 10, depth 1 gives 28 and depth 3 gives 64; from depth 4 on it stays at 10 + 72 =
// 82.
int PdfOutlineItemTile::indentOf(int depth) { return 10 + std::min(depth * 18, 72); }

PdfOutlineItemTile::PdfOutlineItemTile(QWidget* parent, StudyDocumentOutlineTreeItem row, bool hasChildren,
                                       bool unfolded, Actions actions)
    : QWidget(parent), _row(std::move(row)), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("pdf_outline_item_") + _row.outline.id);
  setFixedHeight(rowHeight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(indentOf(_row.depth), 0, 4, 0);
  layout->setSpacing(6);
  layout->addWidget(_buildFoldControl(hasChildren, unfolded));
  _title = new ElidedLabel(_row.outline.title, this);
  _title->setObjectName(QStringLiteral("pdf_outline_item_title"));
  _page = new QLabel(QString::number(_row.outline.pageNumber), this);
  _page->setObjectName(QStringLiteral("pdf_outline_item_page"));
  // Presses on the text fall through to the tile and so count as a tap on the row.
  for (QLabel* label : {_title, _page}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The stretch gives the title all spare width, which keeps the page numbers and menu buttons at
  // the right edge.
  layout->addWidget(_title, 1);
  layout->addWidget(_page);
  layout->addWidget(_buildMenuButton());
  _applyColours();
}

void PdfOutlineItemTile::_applyColours() {
  // The menu button is made after both labels, so once it is set they exist too. A palette change
  // during construction is skipped here and made good by the constructor's last call.
  if (!_menuButton) return;
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  for (QLabel* label : {_title, _page}) {
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, label == _page ? palette.textSecondary : palette.textPrimary);
    label->setPalette(colours);
  }
  if (_fold) _fold->setIcon(foldIcon(_unfolded, palette.textSecondary));
  _menuButton->setIcon(studyDetailIcon(StudyDetailIcon::more, palette.textSecondary, 16));
}

void PdfOutlineItemTile::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) _applyColours();
  QWidget::changeEvent(event);
}

QWidget* PdfOutlineItemTile::_buildFoldControl(bool hasChildren, bool unfolded) {
  _unfolded = unfolded;
  // An entry without children gets an empty widget of the arrow's size, so that titles of the same
  // depth line up. It lets the mouse through, so a click there is a tap on the row.
  if (!hasChildren) {
    auto* room = new QWidget(this);
    room->setFixedSize(foldSide, foldSide);
    room->setAttribute(Qt::WA_TransparentForMouseEvents);
    return room;
  }
  _fold = new QToolButton(this);
  _fold->setObjectName(QStringLiteral("pdf_outline_item_fold"));
  _fold->setFixedSize(foldSide, foldSide);
  _fold->setAutoRaise(true);
  _fold->setToolTip(unfolded ? QStringLiteral("折叠") : QStringLiteral("展开"));
  connect(_fold, &QToolButton::clicked, this, [this] { _actions.toggleFold(); });
  return _fold;
}

QToolButton* PdfOutlineItemTile::_buildMenuButton() {
  _menuButton = new QToolButton(this);
  _menuButton->setObjectName(QStringLiteral("pdf_outline_item_menu"));
  _menuButton->setAutoRaise(true);
  _menuButton->setFixedSize(foldSide, foldSide);
  _menuButton->setToolTip(QStringLiteral("编辑大纲"));
  auto* menu = new QMenu(_menuButton);
  menu->setObjectName(QStringLiteral("pdf_outline_item_menu_items"));
  AppTheme::followTheme(*menu);
  // Each label is paired with a pointer to a member of Actions, and the callback is looked up in
  // _actions only when the item is clicked.
  const std::pair<QString, std::function<void()> Actions::*> items[] = {
      {QStringLiteral("重命名"), &Actions::rename},
      {QStringLiteral("增加缩进"), &Actions::indent},
      {QStringLiteral("减小缩进"), &Actions::outdent},
      {QStringLiteral("删除"), &Actions::remove}};
  for (const auto& item : items)
    connect(menu->addAction(item.first), &QAction::triggered, this,
            [this, action = item.second] { (_actions.*action)(); });
  // Opened by hand: a button that owns its menu draws an arrow beside it.
  connect(_menuButton, &QToolButton::clicked, menu,
          [this, menu] { menu->popup(_menuButton->mapToGlobal(QPoint(0, _menuButton->height()))); });
  return _menuButton;
}

void PdfOutlineItemTile::mouseReleaseEvent(QMouseEvent* event) {
  // Only a release inside the row is a tap; the fold and menu buttons take their own clicks.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _actions.tap();
}

void PdfOutlineItemTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A one-pixel line along the bottom edge, at y 35 for a row of 36, parts the row from the next.
  painter.fillRect(QRect(0, height() - 1, width(), 1), CardsViewPalette::of(*this).border);
}
