/*
 * Puts the light or dark theme on a shell widget and lets other code find it again from a widget
 * inside. apply() sets a palette on the root, which marks the widget with Qt's WA_SetPalette;
 * themeRoot() climbs the parents looking for that mark, and isDarkAt() and followTheme() read from
 * the widget it finds. Nothing records the theme separately, so darkness is judged from the
 * palette's colours.
 */
#include "theme/app_theme.h"

#include "theme/app_fonts.h"

#include <QMenu>

namespace {

const QColor kPrimaryBlue(0x21, 0x96, 0xF3);

}  // namespace

QPalette AppTheme::palette(bool dark) {
  QPalette palette;
  const QColor window = dark ? QColor(0x12, 0x14, 0x18) : QColor(0xFA, 0xFA, 0xFA);
  const QColor base = dark ? QColor(0x1C, 0x1F, 0x24) : QColor(Qt::white);
  const QColor text = dark ? QColor(0xE6, 0xE8, 0xEC) : QColor(0x1F, 0x23, 0x28);
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, dark ? QColor(0x24, 0x28, 0x2E) : QColor(0xF2, 0xF4, 0xF7));
  palette.setColor(QPalette::Button, base);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::PlaceholderText, dark ? QColor(0x9A, 0xA1, 0xAB) : QColor(0x5F, 0x66, 0x70));
  palette.setColor(QPalette::Highlight, dark ? kPrimaryBlue.lighter(130) : kPrimaryBlue);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, dark ? kPrimaryBlue.lighter(140) : kPrimaryBlue.darker(110));
  return palette;
}

void AppTheme::apply(QWidget& root, bool dark) {
  QFont font = root.font();
  font.setFamilies(AppFonts::textFamilies());
  root.setFont(font);
  root.setPalette(palette(dark));
  root.setAutoFillBackground(true);
}

bool AppTheme::isDark(const QPalette& palette) {
  // In the dark palette the window 0x121418 is darker than the text 0xE6E8EC, so this is true;
  // equal lightness counts as light.
  return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

const QWidget& AppTheme::themeRoot(const QWidget& context) {
  const QWidget* root = &context;
  for (const QWidget* widget = &context; widget; widget = widget->parentWidget()) {
    // The climb goes on after a match, so the outermost one wins; without a match the context
    // itself is the root.
    if (widget->testAttribute(Qt::WA_SetPalette) && widget->styleSheet().isEmpty()) root = widget;
  }
  return *root;
}

QWidget& AppTheme::themeRoot(QWidget& context) {
  return const_cast<QWidget&>(themeRoot(std::as_const(context)));
}

bool AppTheme::isDarkAt(const QWidget& context) { return isDark(themeRoot(context).palette()); }

void AppTheme::followTheme(QMenu& menu) {
  const auto dress = [&menu] {
    const QWidget* opener = menu.parentWidget();
    if (!opener) return;
    const QWidget& root = themeRoot(*opener);
    menu.setPalette(root.palette());
    menu.setFont(root.font());
  };
  // Dressed once now and again at each show, since the theme may have changed in between.
  dress();
  QObject::connect(&menu, &QMenu::aboutToShow, &menu, dress);
}
