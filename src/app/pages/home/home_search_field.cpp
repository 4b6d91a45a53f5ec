/*
 * Dresses a line edit as a search field, with a style sheet built from the current theme and an
 * icon painted over the space the text margin keeps free. An application-wide event filter serves
 * two ends: it notices theme changes at the theme's root and presses outside the field. All
 * restyling goes through restyle, which may be called at any time and changes only what differs.
 */
#include "pages/home/home_search_field.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "pages/home/home_design.h"
#include "theme/app_theme.h"
#include "pages/home/home_icon.h"

namespace {

constexpr int kIconLead = 14;
constexpr int kIconTrail = 6;

}  // namespace

HomeSearchField::HomeSearchField(const QString& hint, std::function<void(const QString&)> onChanged, Look look,
                                 QWidget* parent)
    : QLineEdit(parent), _look(look) {
  setPlaceholderText(hint);
  setMaximumWidth(maxWidth);
  setFixedHeight(_look.height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Keeps the text clear of the icon. With the default look the icon needs 14 + 23 + 6 = 43, less
  // than the height of 46, so the margin is 46 - 4 = 42.
  setTextMargins(std::max(_look.height, kIconLead + _look.iconSize + kIconTrail) - 4, 0, 8, 0);
  setCursorMoveStyle(Qt::LogicalMoveStyle);
  // textEdited fires for the user's edits only, so setting the text from code does not call back.
  connect(this, &QLineEdit::textEdited, this, [onChanged = std::move(onChanged)](const QString& text) {
    if (onChanged) onChanged(text);
  });
  qApp->installEventFilter(this);
  restyle();
}

HomeSearchField::~HomeSearchField() {
  // The application object may already be gone when the last widgets are destroyed.
  if (qApp) qApp->removeEventFilter(this);
}

bool HomeSearchField::eventFilter(QObject* watched, QEvent* event) {
  // The style sheet fixes this field's palette: the theme's root tells.
  if (event->type() == QEvent::PaletteChange && watched == &AppTheme::themeRoot(*this)) restyle();
  // Outside presses still reach their own targets: only the focus goes.
  if (event->type() == QEvent::MouseButtonPress && hasFocus()) {
    const auto* press = static_cast<QMouseEvent*>(event);
    if (!rect().contains(mapFromGlobal(press->globalPosition().toPoint()))) clearFocus();
  }
  return QLineEdit::eventFilter(watched, event);
}

void HomeSearchField::showEvent(QShowEvent* event) {
  QLineEdit::showEvent(event);
  restyle();
}

void HomeSearchField::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) restyle();
}

void HomeSearchField::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  // The icon comes after the base class has painted, as the field's background would cover it
  // otherwise.
  QPainter painter(this);
  const QRectF box(kIconLead, (height() - _look.iconSize) / 2.0, _look.iconSize, _look.iconSize);
  HomeIcon::paint(painter, box, HomeIcon::search, HomeDesign::icon(*this));
}

void HomeSearchField::restyle() {
  // Style sheets and palettes set here raise palette changes of their own.
  if (_restyling) return;
  // From here until the flag is cleared, palette changes caused by the calls below return at the
  // check above instead of recursing.
  _restyling = true;
  const QString sheet =
      QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
                     " font-size: %5px; }"
                     "QLineEdit:focus { border: 1.2px solid #238FF2; }")
          .arg(HomeDesign::inputSurface(*this).name(), HomeDesign::primaryText(*this).name(),
               HomeDesign::border(*this).name())
          .arg(_look.cornerRadius)
          .arg(_look.fontSize);
  // Setting a style sheet makes Qt style the widget anew, so an unchanged one is left alone.
  if (sheet != styleSheet()) setStyleSheet(sheet);
  const QColor hint = HomeDesign::hintTextColor(*this);
  // The sheet has no colour for the placeholder, so that one goes through the palette.
  if (palette().color(QPalette::PlaceholderText) != hint) {
    QPalette colours = palette();
    colours.setColor(QPalette::PlaceholderText, hint);
    setPalette(colours);
  }
  _restyling = false;
}
