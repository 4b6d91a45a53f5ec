/*
 * Draws one bookmark as a card of fixed height. The picture and the menu button are child widgets
 * placed by hand, while the card, the page number and the description are painted in paintEvent.
 * Both halves work from the same constants, so a changed size moves the children and the painted
 * text together. Clicks end in the callbacks of Actions, which are called without a check, so the
 * owner has to set all three.
 */
#include "pages/study/cards/pdf_bookmark_item_tile.h"

#include "pages/study/cards/cards_view_palette.h"
#include "pages/study/cards/pdf_page_info_thumbnail.h"
#include "pages/study/study_detail_icon.h"
#include "theme/app_theme.h"

#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolButton>

namespace {

constexpr int padding = 10;
constexpr int columnWidth = 72;
// With the padding, the gap and the number under it, the picture fills the row's height: 10 + 86 +
// 4 + 16 = 116 of 118 pixels. A taller picture needs a taller rowHeight.
constexpr QSize pictureSize(66, 86);
constexpr int numberGap = 4;
constexpr int numberHeight = 16;
constexpr int menuSide = 24;
constexpr int descriptionPixels = 13;

// The text laid out in lines of the width, at most maxLines of them; the
// last shown line ends in an ellipsis when text is left over.
void paintLines(QPainter& painter, const QString& text, const QRect& box, int maxLines) {
  QTextLayout layout(text, painter.font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  const QFontMetricsF metrics(painter.font());
  // Only maxLines limits how far down the text goes; the box gives the left edge, the top and the
  // width.
  const double lineHeight = metrics.height() * 1.2;
  layout.beginLayout();
  double y = box.top();
  for (int count = 0; count < maxLines; ++count) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(box.width());
    // Only the last permitted line can be cut. With four lines allowed, a fourth line that starts
    // at 60 and holds 20 characters ends at 80, so a text of 100 is cut and one of 80 is drawn
    // whole.
    const bool cut = count == maxLines - 1 && line.textStart() + line.textLength() < text.size();
    if (cut) {
      // The whole remainder is passed on, not just this line's share, because elidedText adds the
      // ellipsis only to text wider than the box. This drawText wants the baseline, hence the
      // added ascent, whereas QTextLine::draw below takes the top left corner.
      const QString rest = text.mid(line.textStart()).simplified();
      painter.drawText(QPointF(box.left(), y + metrics.ascent()),
                       metrics.elidedText(rest, Qt::ElideRight, box.width()));
    } else {
      line.draw(&painter, QPointF(box.left(), y));
    }
    y += lineHeight;
  }
  layout.endLayout();
}

}  // namespace

PdfBookmarkItemTile::PdfBookmarkItemTile(QWidget* parent, StudyDocumentBookmark bookmark,
                                         const std::shared_ptr<PdfDocument>& document, std::shared_ptr<PageInfo> entry,
                                         Actions actions)
    : QWidget(parent), _bookmark(std::move(bookmark)), _actions(std::move(actions)) {
  // The parameter has been moved from by now, so the bookmark is read through the member.
  setObjectName(QStringLiteral("pdf_bookmark_item_") + _bookmark.id);
  setFixedHeight(rowHeight);
  setCursor(Qt::PointingHandCursor);
  auto* picture =
      new PdfPageInfoThumbnail(this, document, std::move(entry), int(_bookmark.pageNumber), dpiLimit);
  picture->setObjectName(QStringLiteral("pdf_bookmark_thumbnail"));
  picture->setGeometry(padding + (columnWidth - pictureSize.width()) / 2, padding, pictureSize.width(),
                       pictureSize.height());
  // resizeEvent moves the button without a null check, so it has to exist once the constructor is
  // done.
  _buildMenuButton();
}

QString PdfBookmarkItemTile::descriptionText() const {
  return hasDescription() ? _bookmark.description.trimmed() : QStringLiteral("暂无书签描述");
}

QToolButton* PdfBookmarkItemTile::_buildMenuButton() {
  _menuButton = new QToolButton(this);
  _menuButton->setObjectName(QStringLiteral("pdf_bookmark_item_menu"));
  _menuButton->setAutoRaise(true);
  _menuButton->setFixedSize(menuSide, menuSide);
  _menuButton->setToolTip(QStringLiteral("编辑书签"));
  _menuButton->setIcon(studyDetailIcon(StudyDetailIcon::more, CardsViewPalette::of(*this).textSecondary, 16));
  // The button is the menu's parent, so the menu is deleted with it.
  auto* menu = new QMenu(_menuButton);
  menu->setObjectName(QStringLiteral("pdf_bookmark_item_menu_items"));
  AppTheme::followTheme(*menu);
  connect(menu->addAction(QStringLiteral("编辑")), &QAction::triggered, this, [this] { _actions.edit(); });
  connect(menu->addAction(QStringLiteral("删除")), &QAction::triggered, this, [this] { _actions.remove(); });
  // Opened by hand: a button that owns its menu draws an arrow beside it.
  connect(_menuButton, &QToolButton::clicked, menu,
          [this, menu] { menu->popup(_menuButton->mapToGlobal(QPoint(0, _menuButton->height()))); });
  return _menuButton;
}

QRect PdfBookmarkItemTile::_descriptionBox() const {
  const int left = padding + columnWidth + padding;
  // The width stops short of the menu button: in a tile 400 wide the text starts at 92 and gets
  // 400 - 92 - 24 - 10 - 4 = 270 pixels.
  return QRect(left, padding + 2, width() - left - menuSide - padding - 4, height() - 2 * padding);
}

void PdfBookmarkItemTile::changeEvent(QEvent* event) {
  // The icon's colour is the panel's, so a theme switch draws it anew.
  if (event->type() == QEvent::PaletteChange && _menuButton)
    _menuButton->setIcon(studyDetailIcon(StudyDetailIcon::more, CardsViewPalette::of(*this).textSecondary, 16));
  QWidget::changeEvent(event);
}

void PdfBookmarkItemTile::resizeEvent(QResizeEvent*) { _menuButton->move(width() - padding - menuSide, padding); }

void PdfBookmarkItemTile::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the row and released there does not count as a tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _actions.tap();
}

void PdfBookmarkItemTile::paintEvent(QPaintEvent*) {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  // Half a pixel in on each side puts the one-pixel pen fully inside the widget, where it is
  // neither clipped nor smeared over two pixels.
  outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  painter.fillPath(outline, palette.surface);
  painter.setPen(QPen(palette.border, 1));
  painter.drawPath(outline);

  QFont font = painter.font();
  font.setPixelSize(12);
  painter.setFont(font);
  painter.setPen(palette.textSecondary);
  painter.drawText(QRect(padding, padding + pictureSize.height() + numberGap, columnWidth, numberHeight),
                   Qt::AlignCenter, QString::number(_bookmark.pageNumber));

  font.setPixelSize(descriptionPixels);
  // The note for a missing description is set lighter and in the secondary colour, to tell it from
  // text the user wrote.
  font.setWeight(hasDescription() ? QFont::Normal : QFont::Light);
  painter.setFont(font);
  painter.setPen(hasDescription() ? palette.textPrimary : palette.textSecondary);
  paintLines(painter, descriptionText(), _descriptionBox(), maxDescriptionLines);
}
