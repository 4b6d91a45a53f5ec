/*
 * Draws one group row by hand around two child buttons and sends the user's choices out through
 * three callbacks. The card's width picks a wide single-line form or a taller compact one; the
 * resize handler sets the matching height and places the buttons. Painting then derives its text
 * boxes from where the buttons stand, so placement has to come first. The wording, icon and tag
 * come from static functions of the item's data and need no widget.
 */
#include "pages/review/review_group_card.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "theme/app_theme.h"

namespace {

// Both heights add up from these sizes. Compact is 16 padding + 40 icon + 10 gap + 36 due block +
// 16 padding = 118; wide is 76, which leaves 44 for text between two margins of 16. Changing one
// size means redoing the sums.
constexpr int kPadding = 16;
constexpr int kIconSize = 40;
constexpr int kGap = 12;
constexpr int kWideHeight = 76;
constexpr int kCompactHeight = 118;
constexpr int kDueBlockWidth = 168;
constexpr int kMoreSize = 32;
constexpr char32_t kScience = 0xea4b, kHub = 0xe9f4, kLanguage = 0xe894, kBook = 0xe865, kMoreVert = 0xe5d4;
const QColor kDueRed = QColor::fromRgba(0xFFE5484D);
const QColor kTagBlue = QColor::fromRgba(0xFF238FF2);

}  // namespace

// The buttons are children of the card, so Qt deletes them with it. The callbacks are called
// without being tested, and an empty std::function throws when called, so the creator has to set
// start, rename and remove.
ReviewGroupCard::ReviewGroupCard(ReviewGroupListItem item, Actions actions, QWidget* parent)
    : QWidget(parent), _item(std::move(item)), _actions(std::move(actions)), _start(new QPushButton(this)),
      _more(new QToolButton(this)) {
  _start->setText(QStringLiteral("开始复习"));
  _start->setObjectName(QStringLiteral("review_group_start"));
  _start->setCursor(Qt::PointingHandCursor);
  // _placeButtons() reads this height back. In the compact form 36 also equals the due block's
  // height, so button and block both begin at y = 66.
  _start->setFixedHeight(36);
  _start->setStyleSheet(QStringLiteral(
      "QPushButton { color: white; background: #22A982; border: none; border-radius: 12px; padding: 0 16px; "
      "font-size: 14px; font-weight: 600; } QPushButton:hover { background: #1E9874; }"));
  connect(_start, &QPushButton::clicked, this, [this] { _actions.start(); });
  _more->setAutoRaise(true);
  _more->setToolTip(QStringLiteral("管理复习组"));
  _more->setCursor(Qt::PointingHandCursor);
  _more->setFixedSize(kMoreSize, kMoreSize);
  _more->setIconSize(QSize(20, 20));
  connect(_more, &QToolButton::clicked, this, [this] { _showManageMenu(); });
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The card starts in the wide form; the first resize event corrects the height once the real
  // width is known.
  setFixedHeight(kWideHeight);
}

// The tests run top to bottom and the first match wins: a name holding both 网络 and 英语 gets the hub
// icon, not the language one. A name that matches nothing gets the book.
ReviewGroupCard::Keyword ReviewGroupCard::keywordOf(const QString& name) {
  if (name.contains(QStringLiteral("化学"))) return {kScience, QColor::fromRgba(0xFF2F7BCB)};
  if (name.contains(QStringLiteral("网络")) || name.contains(QStringLiteral("计算机"))) {
    return {kHub, QColor::fromRgba(0xFFE46C2E)};
  }
  if (name.contains(QStringLiteral("英语"))) return {kLanguage, QColor::fromRgba(0xFF7364C9)};
  return {kBook, QColor::fromRgba(0xFF2FA269)};
}

// Order matters here too: a name with both 公式 and 词 is tagged 公式. The tag can be longer than the
// text that matched, as 知识 gives 知识点 and 词 gives 词汇.
QString ReviewGroupCard::tagOf(const QString& name) {
  if (name.contains(QStringLiteral("公式"))) return QStringLiteral("公式");
  if (name.contains(QStringLiteral("知识"))) return QStringLiteral("知识点");
  if (name.contains(QStringLiteral("概念"))) return QStringLiteral("概念");
  if (name.contains(QStringLiteral("词"))) return QStringLiteral("词汇");
  return QStringLiteral("复习");
}

// A missing name and one made of blanks both end up empty after trimming and give the same general
// wording.
QString ReviewGroupCard::sourceText(const std::optional<QString>& studySetName) {
  const QString name = studySetName.value_or(QString()).trimmed();
  return name.isEmpty() ? QStringLiteral("来自复习卡片") : QStringLiteral("来自《%1》").arg(name);
}

QString ReviewGroupCard::lastReviewText(const std::optional<QDateTime>& lastReviewTime) {
  // The time is converted to local time before formatting, so the day is the user's own: 20:00 UTC
  // on 6 March reads 03-07 at UTC+8.
  if (!lastReviewTime) return QStringLiteral("未复习");
  return lastReviewTime->toLocalTime().toString(QStringLiteral("MM-dd")) + QStringLiteral(" 复习");
}

// _menu still points at the last menu after it has closed, because that menu is dropped when the
// next one is opened. Visibility is therefore what tells an open menu from a closed one.
QMenu* ReviewGroupCard::openMenu() const { return _menu && _menu->isVisible() ? _menu : nullptr; }

QSize ReviewGroupCard::sizeHint() const { return {640, isCompact() ? kCompactHeight : kWideHeight}; }

void ReviewGroupCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // This can cause another resize event, but the form depends on the width alone, so that event
  // arrives at the same height and the chain ends. The buttons come afterwards because their y
  // positions are taken from the height.
  setFixedHeight(isCompact() ? kCompactHeight : kWideHeight);
  _placeButtons();
}

// Works inward from the right edge. At a width of 640 in the wide form the menu button lies at x =
// 592, y = 22, and the start button ends 8 before it at 584. In the compact form the menu button
// is centred on the icon's row and the start button sits in the bottom right corner.
void ReviewGroupCard::_placeButtons() {
  const int startWidth = _start->sizeHint().width();
  if (isCompact()) {
    _more->move(width() - kPadding - kMoreSize, kPadding + (kIconSize - kMoreSize) / 2);
    _start->setGeometry(width() - kPadding - startWidth, height() - kPadding - _start->height(), startWidth,
                        _start->height());
    return;
  }
  _more->move(width() - kPadding - kMoreSize, (height() - kMoreSize) / 2);
  _start->setGeometry(_more->x() - 8 - startWidth, (height() - _start->height()) / 2, startWidth, _start->height());
}

void ReviewGroupCard::_showManageMenu() {
  // The previous menu goes through deleteLater() so that it is not destroyed in the middle of
  // handling one of its own events. The card is the parent, so the last menu goes with the card.
  if (_menu) _menu->deleteLater();
  _menu = new QMenu(this);
  _menu->setObjectName(QStringLiteral("review_group_manage_menu"));
  AppTheme::followTheme(*_menu);
  connect(_menu->addAction(QStringLiteral("重命名")), &QAction::triggered, this, [this] { _actions.rename(); });
  connect(_menu->addAction(QStringLiteral("删除")), &QAction::triggered, this, [this] { _actions.remove(); });
  // popup() returns at once, so the choice arrives later through the connected actions. The menu
  // opens under the button's lower left corner.
  _menu->popup(_more->mapToGlobal(QPoint(0, _more->height())));
}

void ReviewGroupCard::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the card is ignored, so dragging off the card before letting go cancels the
  // tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _actions.start();
}

void ReviewGroupCard::paintEvent(QPaintEvent*) {
  // The icon follows the theme here, where the theme is known.
  _more->setIcon(HomeIcon::icon(kMoreVert, 20, HomeDesign::secondaryText(*this)));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Keyword keyword = keywordOf(_item.name);
  const QRectF icon(kPadding, isCompact() ? kPadding : (height() - kIconSize) / 2.0, kIconSize, kIconSize);
  painter.setPen(Qt::NoPen);
  painter.setBrush(keyword.accent);
  painter.drawRoundedRect(icon, 11, 11);
  HomeIcon::paint(painter, icon.adjusted(9, 9, -9, -9), keyword.glyph, Qt::white);
  const int textLeft = kPadding + kIconSize + kGap;
  if (isCompact()) {
    _paintTitleBlock(painter, QRect(textLeft, kPadding, _more->x() - kGap - textLeft, kIconSize));
    const int dueTop = kPadding + kIconSize + 10;
    _paintDueBlock(painter, QRect(kPadding, dueTop, _start->x() - kGap - kPadding, height() - kPadding - dueTop),
                   Qt::AlignLeft);
    return;
  }
  // The wide form is also filled from the right: the due block has a fixed width and ends 16
  // before the start button, and the title block takes what is left beside the icon.
  const int dueRight = _start->x() - kGap - 4;
  _paintDueBlock(painter, QRect(dueRight - kDueBlockWidth, 0, kDueBlockWidth, height()).adjusted(0, 16, 0, -16),
                 Qt::AlignRight);
  _paintTitleBlock(painter, QRect(textLeft, 16, dueRight - kDueBlockWidth - kGap - textLeft, height() - 32));
}

void ReviewGroupCard::_paintTitleBlock(QPainter& painter, const QRect& box) const {
  const QString tag = tagOf(_item.name);
  const QFont tagFont = HomeDesign::sized(font(), 11, QFont::DemiBold);
  // The extra 12 is the chip's inner margin, 6 on either side of the tag.
  const int tagWidth = QFontMetrics(tagFont).horizontalAdvance(tag) + 12;
  const QFont nameFont = HomeDesign::sized(font(), 15, QFont::Bold);
  const QFontMetrics nameMetrics(nameFont);
  // The name gives way to the tag.
  const QString name =
      nameMetrics.elidedText(_item.name, Qt::ElideRight, std::max(0, box.width() - tagWidth - 8));
  // The name gets the upper half and the source line the rest, so an odd pixel goes to the lower
  // line. A box 44 high gives 22 and 22.
  const QRect nameLine(box.left(), box.top(), box.width(), box.height() / 2);
  painter.setFont(nameFont);
  painter.setPen(HomeDesign::primaryText(*this));
  painter.drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter, name);
  // The chip follows the width of the elided name, so it sits right behind a short name. The room
  // kept back when eliding, tagWidth + 8, is what holds it inside the box after a long one.
  const QRectF chip(box.left() + nameMetrics.horizontalAdvance(name) + 8, nameLine.center().y() - 9, tagWidth, 18);
  painter.setPen(Qt::NoPen);
  painter.setBrush(HomeDesign::tintSurface(*this, QColor::fromRgba(0xFFE3F1FF)));
  painter.drawRoundedRect(chip, 6, 6);
  painter.setFont(tagFont);
  painter.setPen(kTagBlue);
  painter.drawText(chip, Qt::AlignCenter, tag);
  const QFont sourceFont = HomeDesign::sized(font(), 12);
  painter.setFont(sourceFont);
  painter.setPen(HomeDesign::secondaryText(*this));
  const QRect sourceLine(box.left(), nameLine.bottom() + 1, box.width(), box.height() - nameLine.height());
  painter.drawText(sourceLine, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(sourceFont).elidedText(sourceText(_item.studySetName), Qt::ElideRight, box.width()));
}

void ReviewGroupCard::_paintDueBlock(QPainter& painter, const QRect& box, Qt::Alignment alignment) const {
  const QRect first(box.left(), box.top(), box.width(), box.height() / 2);
  const QRect second(box.left(), first.bottom() + 1, box.width(), box.height() - first.height());
  const QFont plain = HomeDesign::sized(font(), 13);
  const QFont bold = HomeDesign::sized(font(), 15, QFont::Bold);
  const QString before = QStringLiteral("到期 "), count = QString::number(_item.dueCount),
                after = QStringLiteral(" 张");
  // The line mixes two fonts, so its parts are measured separately and added up before drawing;
  // right alignment needs the total to find the starting x.
  const int widthOfLine = QFontMetrics(plain).horizontalAdvance(before + after) + QFontMetrics(bold).horizontalAdvance(count);
  int x = alignment & Qt::AlignRight ? first.right() - widthOfLine : first.left();
  // Draws one part at x and moves x past it, so the calls have to follow reading order. The
  // additional pixel widens the drawing rectangle but is not added to x.
  const auto drawPart = [&](const QString& text, const QFont& partFont, const QColor& colour) {
    painter.setFont(partFont);
    painter.setPen(colour);
    const int advance = QFontMetrics(partFont).horizontalAdvance(text);
    painter.drawText(QRect(x, first.top(), advance + 1, first.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    x += advance;
  };
  drawPart(before, plain, HomeDesign::primaryText(*this));
  drawPart(count, bold, kDueRed);
  drawPart(after, plain, HomeDesign::primaryText(*this));
  const QFont small = HomeDesign::sized(font(), 12);
  painter.setFont(small);
  painter.setPen(HomeDesign::secondaryText(*this));
  const QString total = QStringLiteral("共 %1 张 · %2").arg(_item.cardCount).arg(lastReviewText(_item.lastReviewTime));
  painter.drawText(second, alignment | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(total, Qt::ElideRight, second.width()));
}
