/*
 * Shows an activity's title above its poster and reports a click or key press through a callback.
 * The constructor starts the download; until it ends a spinner stands in the poster's box, and
 * afterwards paintEvent fits the image into that box and draws a hint badge over it. The box is
 * worked out from the title's geometry on each paint, so it follows the title's wrapping. A failed
 * download goes to a second callback.
 */
#include "pages/activity_center/activity_poster_card.h"

#include "pages/activity_center/poster_image_loader.h"
#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "pages/study/pdf_export_spinner.h"
#include "toolkit/async/detach.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr char32_t kFullscreen = 0xe5d0;
constexpr int kHintInset = 12;

}  // namespace

// item is moved into _item, so later uses read the member. Members are initialised in the order of
// their declaration, which must put _item before _title.
ActivityPosterCard::ActivityPosterCard(ActivityCenterItem item, std::function<void()> onOpen,
                                       std::function<void()> onPosterFailed, QWidget* parent)
    : QWidget(parent),
      _item(std::move(item)),
      _onOpen(std::move(onOpen)),
      _onPosterFailed(std::move(onPosterFailed)),
      _title(new QLabel(_item.title)),
      _spinner(new PdfExportSpinner(this, 32)) {
  setObjectName(QStringLiteral("activityPosterCard"));
  setMaximumWidth(1200);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("查看") + _item.title + QStringLiteral("大图"));
  _title->setObjectName(QStringLiteral("activityTitle"));
  _title->setWordWrap(true);
  _title->setFont(HomeDesign::sized(_title->font(), 24, QFont::ExtraBold));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(_title);
  // The stretch keeps the title at the top and leaves the space below free for painting.
  column->addStretch(1);
  tk::detach(_loadAsync(), QStringLiteral("loading the activity poster"));
}

int ActivityPosterCard::posterHeightFor(int windowHeight) {
  // A window 801 high gives 560 (560.7 cut to a whole number), one of 500 is raised to 360 and one
  // of 1200 is held at 760.
  return std::clamp(int(windowHeight * 0.7), 360, 760);
}

QRect ActivityPosterCard::_posterBox() const {
  // QRect::bottom() is the last row inside the title, so 15 leaves a gap of 14: a title 30 high
  // ends at 29 and the box starts at 44.
  const int top = _title->geometry().bottom() + 15;
  return {0, top, width(), height() - top};
}

void ActivityPosterCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Set here and not in the constructor, because window() is the page's window only once the card
  // has been placed in it.
  setMinimumHeight(_title->sizeHint().height() + 14 + posterHeightFor(window()->height()));
}

QCoro::Task<> ActivityPosterCard::_loadAsync() {
  // A reload of the page can delete the card during the download; self is then null and neither
  // path touches a member.
  QPointer<ActivityPosterCard> self(this);
  try {
    QImage poster = co_await PosterImageLoader::loadAsync(_item.posterDownloadUrl);
    if (!self) co_return;
    _poster = std::move(poster);
    _spinner->hide();
    update();
  } catch (const std::exception&) {
    if (self && _onPosterFailed) _onPosterFailed();
  }
}

void ActivityPosterCard::paintEvent(QPaintEvent*) {
  const QRect box = _posterBox();
  _spinner->move(box.center() - QPoint(_spinner->width() / 2, _spinner->height() / 2));
  if (_poster.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  const QSize size = _poster.size().scaled(box.size(), Qt::KeepAspectRatio);
  // Centres the scaled image: 1600 by 900 in a box of 800 by 600 becomes 800 by 450 and moves down
  // by 75.
  const QRect poster(box.topLeft() + QPoint((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size);
  painter.drawImage(poster, _poster);
  _paintHint(painter, poster);
}

void ActivityPosterCard::_paintHint(QPainter& painter, const QRect& poster) const {
  QFont font = HomeDesign::sized(painter.font(), 13, QFont::DemiBold);
  const QString text = QStringLiteral("点击查看大图");
  const int textWidth = QFontMetrics(font).horizontalAdvance(text);
  // The 46 beside the text is a margin of 12, the icon's 16, a gap of 6 and a margin of 12; the
  // first three make the text's offset of 34.
  const QRect badge(poster.right() - kHintInset - (textWidth + 46), poster.bottom() - kHintInset - 32, textWidth + 46, 32);
  QPainterPath shape;
  shape.addRoundedRect(badge, 16, 16);
  painter.fillPath(shape, QColor(0, 0, 0, 150));
  HomeIcon::paint(painter, QRectF(badge.left() + 12, badge.top() + 8, 16, 16), kFullscreen, Qt::white);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(badge.adjusted(34, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
}

void ActivityPosterCard::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) _pressedAt = event->position();
}

void ActivityPosterCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_pressedAt) return;
  // A release farther from the press than the drag distance counts as a drag and opens nothing.
  const bool tap = (event->position() - *_pressedAt).manhattanLength() <= QApplication::startDragDistance();
  _pressedAt.reset();
  if (tap && rect().contains(event->position().toPoint()) && _onOpen) _onOpen();
}

void ActivityPosterCard::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) && _onOpen) {
    _onOpen();
    return;
  }
  // Other keys go on to the parents, so Escape can still reach the page and leave it.
  QWidget::keyPressEvent(event);
}
