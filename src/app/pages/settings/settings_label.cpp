/*
 * Keeps a label's text colour equal to what its colour function returns for the label itself,
 * asking again when the label is shown, gets a new parent or has its palette changed.
 */
#include "pages/settings/settings_label.h"

#include <QEvent>

SettingsLabel::SettingsLabel(const QString& text, Colour colour, int pixelSize, QFont::Weight weight, QWidget* parent)
    : QLabel(text, parent), _colour(colour) {
  QFont font = this->font();
  if (pixelSize > 0) font.setPixelSize(pixelSize);
  font.setWeight(weight);
  setFont(font);
}

bool SettingsLabel::event(QEvent* event) {
  const bool handled = QLabel::event(event);
  if (event->type() == QEvent::Show || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::ParentChange) {
    recolour();
  }
  return handled;
}

void SettingsLabel::setColour(Colour colour) {
  _colour = colour;
  recolour();
}

void SettingsLabel::recolour() {
  const QColor colour = _colour(*this);
  // setPalette causes another PaletteChange event, which leads back here; stopping at an equal
  // colour ends that loop.
  if (palette().color(QPalette::WindowText) == colour) return;
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, colour);
  setPalette(colours);
}
