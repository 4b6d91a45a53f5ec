/*
 * Draws one tag row whose opaque front slides left over a red delete strip that the row paints
 * itself. A press notes where the pointer and the row stood, moves drag the front along, and the
 * release either settles the swipe or counts as a tap. Each change of position goes through
 * _setOffset, which keeps the target in _offset and what is on screen in _shownOffset, so the two
 * differ while an animation runs.
 */
#include "pages/home/tag_selection_list_item.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "pages/home/tag_badge.h"
#include "toolkit/async/detach.h"

namespace {

constexpr int kAnimationMillis = 180;
// Pixels per second; negative because opening moves to the left.
constexpr double kOpenFlingSpeed = -120;
// A pointer that rested this long before it let go made no fling.
constexpr qint64 kFlingWindowMillis = 100;
// Less sideways movement than this leaves the press a tap.
constexpr int kSwipeSlop = 6;

QLabel* glyphLabel(char32_t glyph, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(HomeIcon::icon(glyph, 20, color).pixmap(20, 20));
  label->setFixedSize(24, 24);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

TagSelectionListItem::TagSelectionListItem(StudyTagDefinition tag, bool selected, std::function<void()> onTap,
                                           std::function<QCoro::Task<void>()> onDelete, QWidget* parent)
    : QWidget(parent),
      _tag(std::move(tag)),
      _selected(selected),
      _onTap(std::move(onTap)),
      _onDelete(std::move(onDelete)),
      _front(new QWidget(this)),
      _animation(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("tag-item-") + _tag.name);
  setFixedHeight(rowHeight);
  _front->setObjectName(QStringLiteral("tag_item_front"));
  _front->setAttribute(Qt::WA_StyledBackground);
  _front->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  auto* row = new QHBoxLayout(_front);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(10);
  row->addWidget(new TagBadge(_tag.name, _tag.colorValue, _front));
  auto* name = new QLabel(_front);
  name->setText(name->fontMetrics().elidedText(_tag.name, Qt::ElideRight, 360));
  name->setToolTip(_tag.name);
  row->addWidget(name, 1);
  _dragHandle = glyphLabel(HomeIcon::dragHandle, HomeDesign::secondaryText(*this), _front);
  _dragHandle->setObjectName(QStringLiteral("tag_drag_handle"));
  _dragHandle->setCursor(Qt::SizeVerCursor);
  row->addWidget(_dragHandle);
  const QColor mark = _selected ? QColor::fromRgba(HomeDesign::homeAccent) : QColor(0xC8, 0xCD, 0xD4);
  row->addWidget(glyphLabel(_selected ? HomeIcon::checkCircle : HomeIcon::radioButtonUnchecked, mark, _front));
  // The id selector keeps the background on the front alone, while the QLabel rule reaches the
  // labels inside it.
  _front->setStyleSheet(QStringLiteral("#tag_item_front { background: %1; } QLabel { color: %2; font-size: 14px; }")
                            .arg(HomeDesign::surface(*this).name(), HomeDesign::primaryText(*this).name()));
  _animation->setDuration(kAnimationMillis);
  _animation->setEasingCurve(QEasingCurve::Linear);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _shownOffset = value.toDouble();
    _placeFront();
  });
}

// A known speed overrules the distance: at -200 a row pulled 10 pixels opens, at -50 one pulled 80
// closes. Without a speed the limit is half of 88, so -45 opens and -44 closes.
double TagSelectionListItem::settledOffset(double offset, std::optional<double> velocity) {
  const bool open = velocity ? *velocity < kOpenFlingSpeed : std::abs(offset) > deleteWidth / 2;
  return open ? -deleteWidth : 0;
}

void TagSelectionListItem::_setOffset(double offset, bool animated) {
  _offset = std::clamp(offset, -deleteWidth, 0.0);
  // A slide still running would overwrite the new position with its next value.
  _animation->stop();
  if (!animated) {
    _shownOffset = _offset;
    _placeFront();
    return;
  }
  // Starting from what is shown, not from the old target, lets an interrupted slide go on without
  // a jump.
  _animation->setStartValue(_shownOffset);
  _animation->setEndValue(_offset);
  _animation->start();
}

void TagSelectionListItem::_placeFront() { _front->setGeometry(int(std::lround(_shownOffset)), 0, width(), height()); }

void TagSelectionListItem::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _placeFront();
}

// No speed when the pointer never passed the slop or rested too long, so settledOffset falls back
// to the distance.
std::optional<double> TagSelectionListItem::_releaseVelocity() const {
  if (!_sinceLastMove.isValid() || _sinceLastMove.elapsed() > kFlingWindowMillis) return std::nullopt;
  return _lastVelocity;
}

void TagSelectionListItem::mousePressEvent(QMouseEvent* event) {
  _pressAt = event->position();
  // The drag continues from here, so an open row starts at -88 rather than at 0.
  _pressOffset = _offset;
  _swiping = false;
  _lastMoveAt = event->position();
  _lastVelocity = 0;
  // Keeps the time since an earlier gesture out of this one's speed.
  _sinceLastMove.invalidate();
}

void TagSelectionListItem::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressAt) return;
  const QPointF moved = event->position() - *_pressAt;
  // Tested only until the swipe begins; afterwards the front follows the pointer back through the
  // slop too.
  if (!_swiping && std::abs(moved.x()) < kSwipeSlop) return;
  _swiping = true;
  // Two moves in the same millisecond keep the earlier speed and avoid a division by zero. Six
  // pixels to the left in 20 ms give -300.
  if (_sinceLastMove.isValid() && _sinceLastMove.elapsed() > 0) {
    _lastVelocity = (event->position().x() - _lastMoveAt.x()) * 1000.0 / double(_sinceLastMove.elapsed());
  }
  _lastMoveAt = event->position();
  _sinceLastMove.start();
  _setOffset(_pressOffset + moved.x(), false);
}

void TagSelectionListItem::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressAt) return;
  const QPointF pressedAt = *_pressAt;
  _pressAt.reset();
  if (_swiping) {
    _setOffset(settledOffset(_offset, _releaseVelocity()), true);
    return;
  }
  // Press and release must both lie on the uncovered strip: in an open row 400 wide, at x 312 or
  // beyond.
  const bool onDelete = _offset < 0 && pressedAt.x() >= width() - deleteWidth && event->position().x() >= width() - deleteWidth;
  if (onDelete) {
    // Closes first, so a deletion that leaves the tag in place does not leave its row open.
    _setOffset(0, true);
    tk::detach(_onDelete(), QStringLiteral("deleting a tag"));
  } else if (_offset < 0) {
    _setOffset(0, true);
  } else if (_onTap) {
    _onTap();
  }
}

void TagSelectionListItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF behind(width() - deleteWidth, 0, deleteWidth, height());
  painter.fillRect(behind, QColor(0xE5, 0x48, 0x4D));
  painter.setPen(Qt::white);
  painter.drawText(behind, Qt::AlignCenter, QStringLiteral("删除"));
}
