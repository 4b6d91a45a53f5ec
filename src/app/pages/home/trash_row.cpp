/*
 * Paints a trashed set's cover and texts by hand and places two real buttons beside or below them,
 * depending on the width. A resize fixes the height for the new width and then places the buttons;
 * painting reads the restore button's position to know where the text must end. The height
 * calculation and the painting step through the same lines separately, so a change to one needs
 * the same change in the other.
 */
#include "pages/home/trash_row.h"

#include <QPainter>
#include <QPushButton>

#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "pages/home/study_set_visuals.h"

namespace {

constexpr int kPadding = 14;
constexpr int kGap = 14;
constexpr int kLine = 20;
constexpr int kButtonGap = 8;

// Pixel sizes keep the text in proportion to the fixed 20-pixel lines.
QFont sized(QFont font, int pixels, bool bold = false) {
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace

TrashRow::TrashRow(StudySet studySet, std::optional<QString> coverFile, bool dividerAbove, std::function<void()> onRestore,
                   std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent),
      _studySet(std::move(studySet)),
      _coverFile(std::move(coverFile)),
      _dividerAbove(dividerAbove),
      _restore(HomeDesign::textButton(QStringLiteral("恢复"))),
      _delete(HomeDesign::dangerButton(QStringLiteral("彻底删除"))) {
  // The buttons are made without a parent; from here the row owns them.
  _restore->setParent(this);
  _delete->setParent(this);
  connect(_restore, &QPushButton::clicked, this, std::move(onRestore));
  connect(_delete, &QPushButton::clicked, this, std::move(onDelete));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString TrashRow::trashTimeText() const {
  return _studySet.trashedAt ? QStringLiteral("删除时间：") + StudySetVisuals::formatDateTime(*_studySet.trashedAt)
                             : QStringLiteral("已移入回收站");
}

// Reads the clock at each call, so the painted countdown is as fresh as the last repaint.
QString TrashRow::countdownText() const {
  return StudySetVisuals::buildRelativeDeleteText(_studySet.trashedAt, QDateTime::currentDateTime());
}

int TrashRow::coverSize(int width) const { return width < narrowWidthBelow ? 56 : 72; }

// Name, trash time and countdown take a line each, and tags one more: 64 without tags, 84 with
// them. The last 4 pixels include the gap of 2 under the name.
int TrashRow::infoHeight() const { return 3 * kLine + (_studySet.tags.isEmpty() ? 0 : kLine) + 4; }

// The taller of cover and text decides. At 640 wide a set without tags needs 28 + 72 = 100, one
// with tags 28 + 84 = 112; a narrow row adds the button line.
int TrashRow::heightForWidth(int width) const {
  const int top = std::max(coverSize(width), infoHeight());
  const int actions = width < narrowWidthBelow ? kButtonGap + _delete->sizeHint().height() : 0;
  return 2 * kPadding + top + actions;
}

QSize TrashRow::sizeHint() const { return {640, heightForWidth(640)}; }

void TrashRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The height depends on the width alone, so the resize this may cause asks for the same height
  // again and stops there. It must precede placeActions, which measures from height().
  setFixedHeight(heightForWidth(width()));
  placeActions();
}

// Works from the right edge inwards and gives both buttons the delete button's height, so they
// line up.
void TrashRow::placeActions() {
  const QSize restore = _restore->sizeHint(), remove = _delete->sizeHint();
  const int right = width() - kPadding;
  const int top = isNarrow() ? height() - kPadding - remove.height() : (height() - remove.height()) / 2;
  _delete->setGeometry(right - remove.width(), top, remove.width(), remove.height());
  _restore->setGeometry(right - remove.width() - kButtonGap - restore.width(), top, restore.width(), remove.height());
}

void TrashRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (_dividerAbove) painter.fillRect(0, 0, width(), 1, HomeDesign::border(*this));
  painter.setRenderHint(QPainter::Antialiasing);
  const int cover = coverSize(width());
  const int contentTop = kPadding;
  StudySetVisuals::paintCover(painter, QRectF(kPadding, contentTop, cover, cover), _studySet, _coverFile, 8);
  const int left = kPadding + cover + kGap;
  // In a narrow row the buttons lie below, which frees the full width for the text.
  const int right = isNarrow() ? width() - kPadding : _restore->geometry().left() - kGap;
  const int textWidth = std::max(0, right - left);
  int y = contentTop;
  const QFont name = sized(font(), 15, true);
  painter.setFont(name);
  painter.setPen(HomeDesign::primaryText(*this));
  // Room for the lock: a gap of 4 and an icon of 14, taken off before the name is shortened.
  const int lockSpace = _studySet.isProtected ? 20 : 0;
  const QString shown = QFontMetrics(name).elidedText(_studySet.name, Qt::ElideRight, textWidth - lockSpace);
  painter.drawText(QRect(left, y, textWidth, kLine), Qt::AlignLeft | Qt::AlignVCenter, shown);
  if (_studySet.isProtected) {
    // Measured on the shortened name, so the lock follows the text that is really drawn.
    HomeIcon::paint(painter, QRectF(left + QFontMetrics(name).horizontalAdvance(shown) + 4, y + 3, 14, 14),
                    HomeIcon::lockOutline, HomeDesign::secondaryText(*this));
  }
  y += kLine + 2;
  painter.setFont(sized(font(), 12));
  painter.setPen(HomeDesign::secondaryText(*this));
  painter.drawText(QRect(left, y, textWidth, kLine), Qt::AlignLeft | Qt::AlignVCenter, trashTimeText());
  y += kLine;
  // Without tags the countdown moves up into their line, as infoHeight expects.
  if (!_studySet.tags.isEmpty()) {
    StudySetVisuals::paintTags(painter, QRectF(left, y + 2, textWidth, StudySetVisuals::tagLineHeight(false)),
                               _studySet.tags, false);
    y += kLine;
  }
  painter.setFont(sized(font(), 12));
  painter.setPen(QColor::fromRgba(0xFFFF6B1A));
  painter.drawText(QRect(left, y, textWidth, kLine), Qt::AlignLeft | Qt::AlignVCenter, countdownText());
}
