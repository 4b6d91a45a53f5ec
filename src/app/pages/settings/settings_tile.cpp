/*
 * Implements a row that acts as one button. The constructor creates all the labels up front, and
 * the setters then fill, hide or recolour them or put further widgets beside them. A left click
 * released inside the row and the Return and Space keys all end in the same tap action. The
 * background stays unpainted except while the row is pressed, so the card shows through.
 */
#include "pages/settings/settings_tile.h"

#include "pages/settings/settings_icon.h"
#include "pages/settings/settings_label.h"
#include "pages/settings/settings_palette.h"
#include "pages/settings/settings_text_sizes.h"
#include "pages/widgets/icon_glyph.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

SettingsTile::SettingsTile(const QString& title, const QString& subtitle, bool narrow, std::function<void()> onTap,
                           QWidget* parent)
    : QWidget(parent),
      _row(new QHBoxLayout(this)),
      _title(new SettingsLabel(title, &SettingsPalette::inkColor, SettingsTextSizes::title(narrow), QFont::DemiBold)),
      _subtitle(new SettingsLabel(subtitle, &SettingsPalette::mutedColor, SettingsTextSizes::subtitle(narrow))),
      _value(new SettingsLabel(QString(), &SettingsPalette::mutedColor, SettingsTextSizes::subtitle(narrow))),
      _trailing(new SettingsLabel(IconGlyph::text(SettingsIcon::chevronRight), &SettingsPalette::mutedColor, 0)),
      _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("settingsTile"));
  setCursor(Qt::PointingHandCursor);
  // The row is reached with Tab, while a click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::TabFocus);
  _trailing->setFont(IconGlyph::font(narrow ? 20 : 22));
  _subtitle->setWordWrap(true);
  // A hidden label takes no space in the layout, so a row without a subtitle is as high as its
  // title needs.
  _subtitle->setVisible(!subtitle.isEmpty());
  _value->hide();
  QHBoxLayout* row = _row;
  row->setContentsMargins(narrow ? 14 : 18, narrow ? 10 : 13, narrow ? 10 : 14, narrow ? 10 : 13);
  row->setSpacing(narrow ? 8 : 12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(_title);
  texts->addWidget(_subtitle);
  row->addLayout(texts, 1);
  row->addWidget(_value);
  row->addWidget(_trailing);
}

void SettingsTile::setTitle(const QString& title) { _title->setText(title); }

void SettingsTile::setSubtitle(const QString& subtitle) {
  _subtitle->setText(subtitle);
  _subtitle->setVisible(!subtitle.isEmpty());
}

void SettingsTile::setValue(const QString& value) {
  _value->setText(value);
  _value->setVisible(!value.isEmpty());
}

// Without a glyph the label is emptied but stays in the layout. The colour function is kept by the
// label in either case, so it must be given even when there is no icon.
void SettingsTile::setTrailingGlyph(std::optional<char32_t> glyph, QColor (*colour)(const QWidget&)) {
  _trailing->setText(glyph ? IconGlyph::text(*glyph) : QString());
  _trailing->setColour(colour);
}

void SettingsTile::setTrailingWidget(QWidget* control) {
  // The icon label is hidden, not removed, so a glyph set later stays invisible behind the
  // control.
  _trailing->hide();
  _row->addWidget(control);
}

// Goes in at the very front, so of two pictures the one added last stands first.
void SettingsTile::setLeading(QWidget* picture) { _row->insertWidget(0, picture); }

QString SettingsTile::title() const { return _title->text(); }

void SettingsTile::mousePressEvent(QMouseEvent* event) {
  // Other buttons are left to the base class. A left press is kept, which makes the matching
  // release come to this row even when the pointer has left it.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressed = true;
  update();
}

void SettingsTile::mouseReleaseEvent(QMouseEvent* event) {
  // Dragging off the row before letting go cancels the tap.
  const bool tapped = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  _pressed = false;
  update();
  // The action runs last, when the pressed state is already reset, because it may close the dialog
  // or replace the panel this row is in.
  if (tapped && _onTap) _onTap();
}

void SettingsTile::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) && _onTap) {
    _onTap();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SettingsTile::paintEvent(QPaintEvent*) {
  if (!_pressed) return;
  QPainter painter(this);
  QColor shade = SettingsPalette::mutedColor(*this);
  // About a tenth opaque (26 of 255), so the card's colour still shows through the shade.
  shade.setAlpha(26);
  painter.fillRect(rect(), shade);
}
