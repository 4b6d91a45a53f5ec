/*
 * A checkable button whose fixed width is driven by an animation whenever setCompact switches the
 * icon on or off. Each step sets the width first and then calls onResize, so the callback already
 * sees the new size.
 */
#include "pages/review/review_toolbar_pill.h"

#include "pages/home/home_icon.h"

namespace {

// Matches the label colour in the style sheet below, so icon and text look alike.
const QColor kOnBackdrop = QColor::fromRgba(0xFFEDF2FA);

}  // namespace

ReviewToolbarPill::ReviewToolbarPill(const QString& label, char32_t glyph, std::function<void()> onResize,
                                     QWidget* parent)
    : QPushButton(label, parent), _glyph(glyph), _onResize(std::move(onResize)) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(30);
  setIcon(HomeIcon::icon(glyph, 16, kOnBackdrop));
  setStyleSheet(QStringLiteral(
      "QPushButton { color: #EDF2FA; background: rgba(255,255,255,22); border: 1px solid rgba(255,255,255,38); "
      "border-radius: 15px; padding: 0 12px; font-size: 13px; font-weight: 600; }"
      "QPushButton:hover { background: rgba(255,255,255,36); }"
      "QPushButton:checked { background: #238FF2; border-color: #238FF2; color: white; }"));
  setFixedWidth(targetWidth());
  _resize.setDuration(resizeMillis);
  _resize.setEasingCurve(QEasingCurve::InOutCubic);
  connect(&_resize, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    setFixedWidth(value.toInt());
    if (_onResize) _onResize();
  });
}

// Follows the current icon and label, so the icon has to be changed before this is asked.
int ReviewToolbarPill::targetWidth() const { return QPushButton::sizeHint().width(); }

void ReviewToolbarPill::setCompact(bool compact) {
  if (compact == _compact) return;
  _compact = compact;
  setIcon(compact ? QIcon() : HomeIcon::icon(_glyph, 16, kOnBackdrop));
  _resize.stop();
  // Starting from the present width lets a switch made in mid-animation turn back without a jump.
  _resize.setStartValue(width());
  _resize.setEndValue(targetWidth());
  _resize.start();
}
