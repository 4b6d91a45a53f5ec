/*
 * Shows one text style in a row of controls and passes on the styles the user makes from it. Menu
 * entries and toggles call the choose and toggle methods, which copy the current style, change one
 * field and hand the copy to _updateTextStyle. That stores it, redraws the controls and then calls
 * the owner's callbacks. A style set from outside takes a shorter way, storing and redrawing
 * without a callback, so the owner can answer a report with setTextStyle without starting a loop.
 */
#include "pages/study/style_toolbar.h"

#include "folira/canvas_text_editor/text_font_families.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include <cmath>

namespace {

// Names the font chip when the style has no family; it is not written into the style.
const QString defaultFamily = QStringLiteral("CangErShuYuanTiW03");

// A fully transparent colour is drawn as a white disc with a red stroke, since it would otherwise
// look empty. The pale outline keeps light colours visible on the white bar.
QIcon swatch(QRgb color) {
  QPixmap pixmap(18, 18);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0xDD, 0xE6, 0xF0), 1));
  if (qAlpha(color) == 0) {
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(1, 1, 16, 16));
    painter.setPen(QPen(QColor(0xE8, 0x48, 0x55), 1.5));
    painter.drawLine(QPointF(4, 14), QPointF(14, 4));
  } else {
    // fromRgba keeps the alpha, which QColor's constructor from a QRgb would drop.
    painter.setBrush(QColor::fromRgba(color));
    painter.drawEllipse(QRectF(1, 1, 16, 16));
  }
  return QIcon(pixmap);
}

// Made without a parent; adding it to the toolbar's row gives it one, and with it an owner.
QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::VLine);
  line->setFixedHeight(24);
  line->setStyleSheet(QStringLiteral("color: #DDE6F0;"));
  return line;
}

}  // namespace

// These are sizes as shown to the user. chooseFontSize turns the picked one into the stored size.
const std::vector<double>& StyleToolbar::fontSizes() {
  static const std::vector<double> sizes{10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 32, 36, 40};
  return sizes;
}

const std::vector<QRgb>& StyleToolbar::textColors() {
  static const std::vector<QRgb> colors{0xFF111827, 0xFFE84855, 0xFFF97316, 0xFFF6C744,
                                        0xFF19A974, 0xFF238FF2, 0xFF8B5CF6, 0xFF8B5E34};
  return colors;
}

const std::vector<QRgb>& StyleToolbar::backgroundColors() {
  // The first entry stands for no background. Picking it stores a transparent colour rather than
  // unsetting the field.
  static const std::vector<QRgb> colors{0x00000000, 0xFFFFD9DE, 0xFFFFE0B8, 0xFFFFF2A8,
                                        0xFFCFF4E4, 0xFFD8ECFF, 0xFFE8DDFF, 0xFFECD8C5};
  return colors;
}

StyleToolbar::StyleToolbar(TextStyle style, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), _style(std::move(style)), _callbacks(std::move(callbacks)) {
  setObjectName(QStringLiteral("styleToolbar"));
  setFixedHeight(barHeight);
  // A plain QWidget subclass does not paint its style sheet's background and border without this
  // attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#styleToolbar { background: white; border: 1px solid #DDE6F0; border-radius: 12px; }"
                               " QToolButton { color: #0D1B36; border: none; border-radius: 8px; padding: 4px 8px; }"
                               " QToolButton:checked { background: #238FF2; color: white; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 4, 10, 4);
  row->setSpacing(4);
  _font = _chip(QStringLiteral("字体"));
  _font->setMinimumWidth(132);
  auto* fonts = new QMenu(_font);
  for (const TextFontFamily& family : textFontFamilies) {
    // The menu shows one name while the style stores another, so the action captures the stored
    // one by value.
    const QString stored = QString::fromLatin1(family.storedName);
    fonts->addAction(QString::fromUtf8(family.shownName), this, [this, stored] { chooseFontFamily(stored); });
  }
  _font->setMenu(fonts);
  _size = _chip(QStringLiteral("字号"));
  _size->setMinimumWidth(92);
  auto* sizes = new QMenu(_size);
  for (const double size : fontSizes()) {
    const QString shown = QString::number(size);
    sizes->addAction(shown, this, [this, shown] { chooseFontSize(shown); });
  }
  _size->setMenu(sizes);
  _bold = _toggle(QStringLiteral("B"), QStringLiteral("加粗"), [this] { toggleBold(); });
  _italic = _toggle(QStringLiteral("I"), QStringLiteral("斜体"), [this] { toggleItalic(); });
  _underline = _toggle(QStringLiteral("U"), QStringLiteral("下划线"), [this] { toggleUnderline(); });
  _color = _chip(QStringLiteral("文字"));
  auto* colors = new QMenu(_color);
  for (const QRgb color : textColors()) colors->addAction(swatch(color), QString(), this, [this, color] { chooseColor(color); });
  _color->setMenu(colors);
  _background = _chip(QStringLiteral("底色"));
  auto* backgrounds = new QMenu(_background);
  for (const QRgb color : backgroundColors())
    backgrounds->addAction(swatch(color), QString(), this, [this, color] { chooseBackgroundColor(color); });
  _background->setMenu(backgrounds);
  row->addWidget(_font);
  row->addWidget(_size);
  row->addWidget(divider());
  row->addWidget(_bold);
  row->addWidget(_italic);
  row->addWidget(_underline);
  row->addWidget(divider());
  row->addWidget(_color);
  row->addWidget(_background);
  _refresh();
}

QToolButton* StyleToolbar::_chip(const QString& caption) {
  auto* chip = new QToolButton(this);
  chip->setToolTip(caption);
  chip->setPopupMode(QToolButton::InstantPopup);
  chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Without focus of its own, a click on the chip leaves the keyboard focus where it was, so text
  // editing can go on.
  chip->setFocusPolicy(Qt::NoFocus);
  return chip;
}

QToolButton* StyleToolbar::_toggle(const QString& label, const QString& tooltip, std::function<void()> onTap) {
  auto* toggle = new QToolButton(this);
  toggle->setText(label);
  toggle->setToolTip(tooltip);
  toggle->setCheckable(true);
  toggle->setFocusPolicy(Qt::NoFocus);
  toggle->setFixedSize(34, 34);
  // Qt flips the checked state before clicked arrives. The handlers do not read it: they work from
  // the style, and _refresh then sets the button to match.
  connect(toggle, &QToolButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
  return toggle;
}

void StyleToolbar::setTextStyle(const TextStyle& style) {
  _style = style;
  _refresh();
}

// An unset size counts as 24. The conversion may decline by returning nothing, and then the stored
// size is shown. Rounding is for display alone: 17.6 shows as 18 and stays 17.6 in the style.
QString StyleToolbar::shownFontSize() const {
  double size = _style.fontSize.value_or(defaultFontSize);
  if (_callbacks.fontSizeToDisplay)
    if (const auto shown = _callbacks.fontSizeToDisplay(size)) size = *shown;
  return QString::number(std::lround(size));
}

// The fallbacks used here fill the controls only; unset fields stay unset in _style. setChecked
// does not emit clicked, so the toggles do not fire.
void StyleToolbar::_refresh() {
  _font->setText(QStringLiteral("字体  ") + resolveFontDisplayName(_style.fontFamily.value_or(defaultFamily)));
  _size->setText(QStringLiteral("字号  ") + shownFontSize());
  _bold->setChecked(_style.fontWeight == 700);
  _italic->setChecked(_style.fontStyle == TextStyle::FontStyle::italic);
  // Checked only when the decoration is exactly an underline.
  _underline->setChecked(_style.decoration == unsigned(TextStyle::underline));
  _color->setText(QStringLiteral("文字"));
  _color->setIcon(swatch(_style.color.value_or(defaultTextSwatch)));
  _background->setText(QStringLiteral("底色"));
  _background->setIcon(swatch(_style.backgroundColor.value_or(0)));
}

void StyleToolbar::chooseFontFamily(const QString& family) {
  TextStyle next = _style;
  next.fontFamily = family;
  _updateTextStyle(next);
}

// Text that is not a number changes nothing. If the owner shows sizes at half their stored value,
// picking 18 stores 36, and shownFontSize turns that back into 18. Without a conversion, or when
// it returns nothing, the number is stored as it is.
void StyleToolbar::chooseFontSize(const QString& shown) {
  bool ok = false;
  const double number = shown.toDouble(&ok);
  if (!ok) return;
  TextStyle next = _style;
  next.fontSize = number;
  if (_callbacks.fontSizeFromDisplay)
    if (const auto stored = _callbacks.fontSizeFromDisplay(number)) next.fontSize = *stored;
  _updateTextStyle(next);
}

void StyleToolbar::toggleBold() {
  TextStyle next = _style;
  // Any weight other than 700 counts as not bold: 500 becomes 700, and a second press gives 400.
  next.fontWeight = _style.fontWeight == 700 ? 400 : 700;
  _updateTextStyle(next);
}

void StyleToolbar::toggleItalic() {
  TextStyle next = _style;
  next.fontStyle = _style.fontStyle == TextStyle::FontStyle::italic ? TextStyle::FontStyle::normal
                                                                    : TextStyle::FontStyle::italic;
  _updateTextStyle(next);
}

void StyleToolbar::toggleUnderline() {
  TextStyle next = _style;
  // The decoration is replaced as a whole, not combined with the one before.
  next.decoration = _style.decoration == unsigned(TextStyle::underline) ? TextStyle::noLine : TextStyle::underline;
  _updateTextStyle(next);
}

void StyleToolbar::chooseColor(QRgb color) {
  TextStyle next = _style;
  next.color = color;
  _updateTextStyle(next);
}

void StyleToolbar::chooseBackgroundColor(QRgb color) {
  TextStyle next = _style;
  next.backgroundColor = color;
  _updateTextStyle(next);
}

// Compares the stored fields, not what the controls show: going from an unset size to 24 counts as
// a change, though the chip reads the same.
StyleToolbar::Properties StyleToolbar::changedProperties(const TextStyle& old, const TextStyle& next) {
  using Property = ExplicitTextStyleProperty;
  Properties changed;
  if (old.fontFamily != next.fontFamily) changed.insert(Property::fontFamily);
  if (old.fontSize != next.fontSize) changed.insert(Property::fontSize);
  if (old.fontWeight != next.fontWeight) changed.insert(Property::fontWeight);
  if (old.fontStyle != next.fontStyle) changed.insert(Property::fontStyle);
  if (old.decoration != next.decoration) changed.insert(Property::decoration);
  if (old.color != next.color) changed.insert(Property::color);
  if (old.backgroundColor != next.backgroundColor) changed.insert(Property::backgroundColor);
  return changed;
}

void StyleToolbar::_updateTextStyle(const TextStyle& next) {
  // A copy, because _style is overwritten before the callbacks need the old style.
  const TextStyle old = _style;
  const Properties changed = changedProperties(old, next);
  // Stored and redrawn before the callbacks run, so textStyle() already gives the new style inside
  // them, and a setTextStyle made from there has the last word.
  _style = next;
  _refresh();
  // Called even when the choice changes nothing, such as picking 18 again when 18 is stored. The
  // explicit callback below is skipped then, because the set of changes is empty.
  if (_callbacks.onStyleChanged) _callbacks.onStyleChanged(next);
  if (!changed.empty() && _callbacks.onExplicitStyleChange) _callbacks.onExplicitStyleChange(old, next, changed);
}
