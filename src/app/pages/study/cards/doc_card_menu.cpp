/*
 * Places the menu, fills it with rows and watches the whole application for presses outside it.
 * The constructor takes its geometry from DocCardMenuPlacement and widens the frame by the
 * pointer, which paintEvent draws in that extra strip. A row's click and an outside press both end
 * in _close, which tells the owner once, hides the menu and has it deleted later. The geometry is
 * worked out once and does not follow the window or the tile.
 */
#include "pages/study/cards/doc_card_menu.h"

#include "pages/study/cards/cards_view_palette.h"
#include "pages/study/cards/cards_view_parts.h"
#include "pages/study/cards/doc_card_menu_placement.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int pointerHeight = 18;

QLabel* menuText(QWidget* parent, const QString& text, int pixels, bool strong, QColor colour) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(pixels);
  font.setWeight(strong ? QFont::DemiBold : QFont::Normal);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
  // Lets clicks pass through the text to the row's button.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

DocCardMenu::DocCardMenu(QWidget& window, const QRect& tile, std::vector<Item> items, std::function<void()> onClose,
                         bool withHeader)
    : QFrame(&window), _onClose(std::move(onClose)), _withHeader(withHeader) {
  setObjectName(QStringLiteral("study_card_menu"));
  const CardsViewPalette& palette = CardsViewPalette::of(window);
  const DocCardMenuPlacement placement =
      DocCardMenuPlacement::beside(tile, window.size(), int(items.size()), withHeader);
  _onTheLeft = placement.onTheLeft;
  // The pointer sits in the frame's margin on the tile's side.
  const int pointer = DocCardMenuPlacement::pointerWidth;
  // The placement's width is that of the body: 190 becomes a frame of 200, and the layout margin
  // on the pointer's side grows by the same 10.
  setGeometry(placement.menu.adjusted(_onTheLeft ? 0 : -pointer, 0, _onTheLeft ? pointer : 0, 0));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(_onTheLeft ? 8 : 8 + pointer, withHeader ? 0 : 8, _onTheLeft ? 8 + pointer : 8, 8);
  layout->setSpacing(0);
  if (withHeader) {
    auto* header = new QWidget(this);
    header->setFixedHeight(44);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(6, 0, 6, 0);
    headerRow->addWidget(menuText(header, QStringLiteral("⚡"), 14, true, palette.accent));
    headerRow->addWidget(menuText(header, QStringLiteral("卡片操作"), 14, true, palette.textPrimary), 1);
    layout->addWidget(header);
    layout->addSpacing(8);
  } else {
    // Without a header, three rows and two hairlines leave 17 of heightFor's pixels for this
    // stretch and 17 for the last. With one, 44 + 8 + the rows + 8 use up the height exactly.
    layout->addStretch(1);
  }
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (!withHeader && index > 0) {
      layout->addWidget(cards_view_parts::hairline(this, palette.border));
    }
    layout->addWidget(_row(items[index]));
  }
  layout->addStretch(1);
  qApp->installEventFilter(this);
  show();
  raise();
}

DocCardMenu::~DocCardMenu() { qApp->removeEventFilter(this); }

QWidget* DocCardMenu::_row(const Item& item) {
  const CardsViewPalette& palette = CardsViewPalette::of(*parentWidget());
  auto* row = new QPushButton(this);
  row->setObjectName(item.objectName);
  row->setFlat(true);
  row->setFixedHeight(DocCardMenuPlacement::rowHeight);
  row->setCursor(Qt::PointingHandCursor);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(6, 4, 6, 4);
  line->setSpacing(8);
  QColor badge = item.accent;
  badge.setAlphaF(0.12);
  auto* dot = menuText(row, QStringLiteral("●"), 14, true, item.accent);
  dot->setFixedSize(30, 30);
  dot->setAlignment(Qt::AlignCenter);
  // Replaces the sheet that menuText set, so the text colour is given again. A radius of 15 makes
  // the 30 pixel square a circle.
  dot->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2,%3,%4,%5); border-radius: 15px;")
                         .arg(item.accent.name())
                         .arg(badge.red())
                         .arg(badge.green())
                         .arg(badge.blue())
                         .arg(badge.alpha()));
  line->addWidget(dot);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(menuText(row, item.label, 13, true, palette.textPrimary));
  texts->addWidget(menuText(row, item.subtitle, 11, false, palette.textSecondary));
  line->addLayout(texts, 1);
  line->addWidget(menuText(row, QStringLiteral("›"), 16, false, palette.textMuted));
  connect(row, &QPushButton::clicked, this, [this, action = item.action] {
    // Every action closes the menu first.
    const auto run = action;
    // run is a copy on the stack, so the call does not rest on the captured one, which goes with
    // the row's connection.
    _close();
    if (run) run();
  });
  return row;
}

// Clearing the callback before calling it keeps a second or nested _close from reporting again.
// Deletion waits for the event loop, since the caller may be a click handler of one of the menu's
// own rows.
void DocCardMenu::_close() {
  if (_onClose) std::exchange(_onClose, nullptr)();
  hide();
  deleteLater();
}

// Qt can pass one press here more than once, for the native window and then the widget; isVisible
// stops a second close. The strip beside the pointer counts as inside.
bool DocCardMenu::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && isVisible()) {
    const auto* press = static_cast<QMouseEvent*>(event);
    if (!rect().contains(mapFromGlobal(press->globalPosition().toPoint()))) _close();
  }
  return QFrame::eventFilter(watched, event);
}

void DocCardMenu::paintEvent(QPaintEvent*) {
  const CardsViewPalette& palette = CardsViewPalette::of(*parentWidget());
  const QColor surface = palette.menuSurface;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int pointer = DocCardMenuPlacement::pointerWidth;
  // The half pixel puts the one pixel border on whole pixels. With the pointer on the right, a
  // frame of 200 has its body from 0.5 to 189.5.
  const QRectF body = QRectF(rect()).adjusted(_onTheLeft ? 0.5 : pointer + 0.5, 0.5, _onTheLeft ? -pointer - 0.5 : -0.5, -0.5);
  QPainterPath outline;
  outline.addRoundedRect(body, 16, 16);
  painter.fillPath(outline, surface);
  painter.setPen(QPen(palette.menuBorder, 1));
  painter.drawPath(outline);
  if (_withHeader) painter.fillRect(QRectF(body.left() + 8, 44.5, body.width() - 16, 1), palette.border);
  // The pointer: a triangle towards the tile, halfway down.
  const double middle = height() / 2.0;
  QPainterPath triangle;
  if (_onTheLeft) {
    triangle.moveTo(body.right(), middle - pointerHeight / 2.0);
    triangle.lineTo(width(), middle);
    triangle.lineTo(body.right(), middle + pointerHeight / 2.0);
  } else {
    triangle.moveTo(body.left(), middle - pointerHeight / 2.0);
    triangle.lineTo(0, middle);
    triangle.lineTo(body.left(), middle + pointerHeight / 2.0);
  }
  painter.fillPath(triangle, surface);
}
