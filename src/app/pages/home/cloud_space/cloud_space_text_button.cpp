/*
 * Styles a push button as plain coloured text, with a faint tint of that colour under the pointer
 * and a fixed grey when disabled.
 */
#include "pages/home/cloud_space/cloud_space_text_button.h"

#include "pages/home/cloud_space/cloud_space_tint.h"
#include "pages/home/home_icon.h"

CloudSpaceTextButton::CloudSpaceTextButton(const QString& label, QColor colour, bool compact, int fontSize,
                                           char32_t icon, QWidget* parent)
    : QPushButton(label, parent) {
  setCursor(Qt::PointingHandCursor);
  // An icon of 0 means none. Otherwise it is drawn at the font size, so that it matches the
  // label's height.
  if (icon) setIcon(HomeIcon::icon(icon, fontSize, colour));
  // Each arg call fills the lowest marker left, so the calls must keep the order colour, size,
  // padding, hover tint.
  setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-size: %2px; "
                               "font-weight: 600; padding: %3; border-radius: 8px; }"
                               "QPushButton:hover { background: %4; }"
                               "QPushButton:disabled { color: #9AA4B6; }")
                    .arg(colour.name())
                    .arg(fontSize)
                    .arg(compact ? QStringLiteral("2px 6px") : QStringLiteral("8px 14px"))
                    .arg(cloudSpaceTint(colour, 28)));
}
