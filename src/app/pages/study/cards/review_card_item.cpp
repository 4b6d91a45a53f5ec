/*
 * Turns mouse presses on one row of the review list into taps or drags and paints a fallback row
 * when there is no tile. A press starts the hold timer. Release before it fires reports a tap,
 * while its firing puts a picture of the row on the top-level window and fades the row itself.
 * Moves and the final release then reach the owner through the handlers, and the owner answers
 * with setDragging, which controls the muted look. The press point, the timer and the image
 * pointer together say which stage a press has reached.
 */
#include "pages/study/cards/review_card_item.h"

#include "models/doc_card_with_detail.h"
#include "pages/study/cards/cards_view_palette.h"
#include "pages/study/cards/doc_card_tile.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

constexpr int fadeMs = 120;
constexpr int missingRowHeight = 64;
// A press that wanders this far before the hold time is a scroll, not a tap.
constexpr int tapSlop = 10;

}  // namespace

ReviewCardItem::ReviewCardItem(QWidget* parent, ReviewCard card, std::shared_ptr<DocCardWithDetail> studyCard,
                               std::optional<QString> studySetDirectory, Handlers handlers)
    : QWidget(parent),
      _card(std::move(card)),
      _studyCard(std::move(studyCard)),
      _handlers(std::move(handlers)),
      _opacity(new QGraphicsOpacityEffect(this)),
      _fade(new QPropertyAnimation(_opacity, "opacity", this)) {
  setObjectName(QStringLiteral("review_card_drag_") + _card.id);
  _opacity->setOpacity(1);
  setGraphicsEffect(_opacity);
  _fade->setDuration(fadeMs);
  _fade->setEasingCurve(QEasingCurve::Linear);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (_studyCard && !_studyCard->contents.empty()) {
    // Review tiles show plain text: no link is looked up.
    _tile = new DocCardTile(this, _studyCard, [](const QString&) { return nullptr; }, std::move(studySetDirectory),
                            nullptr, DocCardTile::Host::reviewList);
    layout->addWidget(_tile);
  } else {
    setFixedHeight(missingRowHeight);
  }
  // The timer's state carries meaning: active means the press may still become a tap, and stopped
  // means it became a drag or was given up.
  _hold.setSingleShot(true);
  _hold.setInterval(holdMs);
  connect(&_hold, &QTimer::timeout, this, [this] { _startDrag(); });
}

// The drag image is a child of the window, so it would outlive an item deleted during a drag. If
// the window went first, the QPointer is null and the delete does nothing.
ReviewCardItem::~ReviewCardItem() { delete _dragImage.data(); }

// While the item is a placeholder only the flag and the tile change. The opacity is left alone,
// and _endDrag later picks it from the flag.
void ReviewCardItem::setDragging(bool dragging) {
  if (_dragging == dragging) return;
  _dragging = dragging;
  if (_tile) _tile->setDragging(dragging);
  if (!isPlaceholder()) _fadeTo(dragging ? draggingOpacity : 1);
  update();
}

// Starting from the current opacity lets a fade that interrupts another go on without a jump.
void ReviewCardItem::_fadeTo(double opacity) {
  _fade->stop();
  _fade->setStartValue(_opacity->opacity());
  _fade->setEndValue(opacity);
  _fade->start();
}

void ReviewCardItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressAt = event->globalPosition().toPoint();
  _hold.start();
  event->accept();
}

void ReviewCardItem::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressAt) return;
  const QPoint pointer = event->globalPosition().toPoint();
  if (_dragImage) {
    // The image keeps its x and moves by the pointer's vertical travel: with the image at y 300
    // and the press at 320, a pointer at 350 puts it at 330.
    _dragImage->move(_imageAtPress.x(), _imageAtPress.y() + pointer.y() - _pressAt->y());
    if (_handlers.onDragMove) _handlers.onDragMove(pointer);
  } else if (_hold.isActive() && (pointer - *_pressAt).manhattanLength() > tapSlop) {
    // A move of 6 across and 5 down adds up to 11 and ends the hold. The press point stays set,
    // but with the timer stopped the release is no tap and no drag can begin.
    _hold.stop();
  }
}

void ReviewCardItem::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressAt || event->button() != Qt::LeftButton) return;
  // Must be read before the timer is stopped, or no release would count as a tap.
  const bool tapped = _hold.isActive();
  _hold.stop();
  if (_dragImage) {
    _endDrag();
    return;
  }
  _pressAt.reset();
  if (tapped && !_dragging && _tile && _handlers.onTap) _handlers.onTap(*this);
}

void ReviewCardItem::cancelDrag() {
  _hold.stop();
  if (_dragImage) _endDrag();
}

void ReviewCardItem::_startDrag() {
  if (!_pressAt) return;
  QWidget& host = *window();
  // The image is drawn in the dragging look, whatever the item shows now.
  const bool wasDragging = _dragging;
  // The flag is set directly rather than through setDragging, so that taking the picture starts no
  // fade and the former state can be put back right after it.
  if (_tile) _tile->setDragging(true);
  _dragging = true;
  const QPixmap look = grab();
  if (_tile) _tile->setDragging(wasDragging);
  _dragging = wasDragging;
  QPixmap image(look.size());
  // The size is in device pixels, so the ratio must be set before painting: a 300 by 64 row at
  // ratio 2 needs a 600 by 128 pixmap.
  image.setDevicePixelRatio(look.devicePixelRatio());
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setOpacity(dragImageOpacity);
    painter.drawPixmap(0, 0, look);
  }
  _dragImage = new QLabel(&host);
  _dragImage->setObjectName(QStringLiteral("review_card_drag_image"));
  _dragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
  _dragImage->setPixmap(image);
  _dragImage->resize(size());
  _imageAtPress = mapTo(&host, QPoint());
  _dragImage->move(_imageAtPress);
  _dragImage->show();
  _dragImage->raise();
  // A fade still running would overwrite the placeholder opacity.
  _fade->stop();
  _opacity->setOpacity(placeholderOpacity);
  if (_handlers.onDragStart) _handlers.onDragStart(_card.id);
}

void ReviewCardItem::_endDrag() {
  // Clearing the image first ends the placeholder state, so a setDragging call made by the end
  // handler fades the item again.
  delete _dragImage.data();
  _pressAt.reset();
  _opacity->setOpacity(_dragging ? draggingOpacity : 1);
  if (_handlers.onDragEnd) _handlers.onDragEnd(_card.id);
}

void ReviewCardItem::paintEvent(QPaintEvent*) {
  if (_tile) return;
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  painter.fillPath(outline, _dragging ? palette.mutedSurface : palette.surface);
  painter.setPen(QPen(palette.border, 1));
  painter.drawPath(outline);
  QFont font = painter.font();
  font.setPixelSize(20);
  painter.setFont(font);
  painter.setPen(palette.danger);
  painter.drawText(QRect(12, 0, 28, height()), Qt::AlignCenter, QStringLiteral("⚠"));
  font.setPixelSize(14);
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  painter.setPen(palette.textPrimary);
  // The texts start at 52 and end 12 before the right edge. In a row 64 high the title sits on the
  // bottom of the upper half and the id starts at 34.
  const QRect texts(52, 0, width() - 64, height());
  painter.drawText(texts.adjusted(0, 0, 0, -height() / 2), Qt::AlignLeft | Qt::AlignBottom,
                   QStringLiteral("关联学习卡片不存在"));
  font.setPixelSize(11);
  font.setWeight(QFont::Normal);
  painter.setFont(font);
  painter.setPen(palette.textSecondary);
  painter.drawText(texts.adjusted(0, height() / 2 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                   painter.fontMetrics().elidedText(QStringLiteral("复习卡片 ID: ") + _card.studyCardId,
                                                    Qt::ElideRight, texts.width()));
}
