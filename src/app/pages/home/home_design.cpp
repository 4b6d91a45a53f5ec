/*
 * Supplies the home screens with colours, tab themes, a title label and buttons. A colour lookup
 * takes the widget that asks and chooses between a dark and a light value, so its result holds for
 * the theme of that moment and has to be asked for again after a change. The tab themes' own
 * resolvers are defined here too and go through tintSurface. The page title renews its colour by
 * itself, while the buttons carry fixed style sheets that are the same in both themes.
 */
#include "pages/home/home_design.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "theme/app_theme.h"

namespace {

// The dark value comes first and the light one second; swapping them compiles without complaint.
QColor pick(const QWidget& context, QRgb dark, QRgb light) {
  return QColor::fromRgba(HomeDesign::isDark(context) ? dark : light);
}

const QString kButtonFont = QStringLiteral(
    "font-family: 'NotoSansSC', 'PingFang SC', 'Microsoft YaHei UI', 'Microsoft YaHei'; font-size: 14px; "
    "font-weight: 600;");

// The look is placed inside the button's rule after the shared font, so it has to be a list of
// complete declarations. The disabled rule changes only the text and border colours, so a filled
// button keeps its fill. The button has no parent until the caller places it.
QPushButton* styledButton(const QString& label, const QString& look) {
  auto* button = new QPushButton(label);
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumHeight(40);
  button->setStyleSheet(QStringLiteral("QPushButton { %1 padding: 0 14px; border-radius: 13px; %2 }"
                                       "QPushButton:disabled { color: #9AA4B6; border-color: #9AA4B6; }")
                            .arg(kButtonFont, look));
  return button;
}

// A page title that follows the theme when the palette changes.
class HomePageTitle : public QLabel {
 public:
  explicit HomePageTitle(const QString& text) : QLabel(text) {
    QFont title = font();
    title.setPixelSize(25);
    title.setWeight(QFont::ExtraBold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    setFont(title);
    restyle();
  }

 protected:
  // The base class sees the event first, then only a palette change leads to a restyle; the font
  // set in the constructor raises a different event.
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) restyle();
  }

 private:
  void restyle() {
    // Setting the palette raises another palette change; only a new colour
    // is set.
    const QColor text = HomeDesign::primaryText(*this);
    if (palette().color(QPalette::WindowText) == text) return;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, text);
    setPalette(colours);
  }
};

}  // namespace

QColor HomeTabTheme::resolveSelectedBackgroundColor(const QWidget& context) const {
  return HomeDesign::tintSurface(context, selectedBackgroundColor);
}

QColor HomeTabTheme::resolvePageTintColor(const QWidget& context) const {
  return HomeDesign::tintSurface(context, pageTintColor);
}

bool HomeDesign::isDark(const QWidget& context) { return AppTheme::isDarkAt(context); }
QColor HomeDesign::pageBackground(const QWidget& c) { return pick(c, 0xFF0E1521, 0xFFFFFCF8); }
QColor HomeDesign::sidebarBackground(const QWidget& c) { return pick(c, 0xFF111A29, 0xFFF7FAFE); }
QColor HomeDesign::shellBackground(const QWidget& c) { return pick(c, 0xFF080D15, 0xFFF4F6FA); }
QColor HomeDesign::surface(const QWidget& c) { return pick(c, 0xFF151F2E, 0xFFFFFFFF); }
QColor HomeDesign::inputSurface(const QWidget& c) { return pick(c, 0xFF192536, 0xFFFFFFFF); }
QColor HomeDesign::border(const QWidget& c) { return pick(c, 0xFF2A3548, 0xFFE6EAF0); }
// The track colour is written into the text as a fixed value, so the sheet has to be built and set
// again when the theme changes.
QString HomeDesign::progressBarStyleSheet(const QWidget& context) {
  return QStringLiteral("QProgressBar { border: none; border-radius: 4px; background: %1; }"
                        "QProgressBar::chunk { border-radius: 4px; background: #238FF2; }")
      .arg(border(context).name());
}
QColor HomeDesign::primaryText(const QWidget& c) { return pick(c, 0xFFEDF2FA, 0xFF0D1B36); }
QColor HomeDesign::secondaryText(const QWidget& c) { return pick(c, 0xFFAAB4C5, 0xFF6D778D); }
QColor HomeDesign::hintTextColor(const QWidget& c) { return pick(c, 0xFF7F8BA0, 0xFF9AA4B6); }
QColor HomeDesign::icon(const QWidget& c) { return pick(c, 0xFFB7C2D3, 0xFF586176); }

QColor HomeDesign::tintSurface(const QWidget& context, const QColor& color) {
  return tintSurface(isDark(context), color);
}

// In the dark theme the colour is mixed at 17/255, one fifteenth, into the dark surface. For
// #EAF4FF red gives 234/15 + 21*14/15 = 35.2, and the whole result is #232D3C. It is opaque, and
// the given colour's own alpha plays no part in the mix.
QColor HomeDesign::tintSurface(bool dark, const QColor& color) {
  if (!dark) return color;
  // The same value as the dark variant in surface(); the two have to change together for tints to
  // match the cards.
  const QColor base = QColor::fromRgba(0xFF151F2E);
  constexpr double alpha = 17.0 / 255.0;
  const auto blend = [&](int over, int under) { return int(std::lround(over * alpha + under * (1 - alpha))); };
  return QColor(blend(color.red(), base.red()), blend(color.green(), base.green()), blend(color.blue(), base.blue()));
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. The bound of 5 is its number of rows and has to grow with it; -1 and 5 both fall
// back to the first row.
const HomeTabTheme& HomeDesign::themeForIndex(int index) {
  static const HomeTabTheme themes[] = {
      {QColor::fromRgba(0xFF238FF2), QColor::fromRgba(0xFFE3F1FF), QColor::fromRgba(0xFFEAF4FF)},
      {QColor::fromRgba(0xFF22A982), QColor::fromRgba(0xFFDDF3EC), QColor::fromRgba(0xFFEAF8F4)},
      {QColor::fromRgba(0xFF18A7B5), QColor::fromRgba(0xFFDDF5F7), QColor::fromRgba(0xFFE8F8FA)},
      {QColor::fromRgba(0xFFFF6B1A), QColor::fromRgba(0xFFFFECDE), QColor::fromRgba(0xFFFFF4E8)},
      {QColor::fromRgba(0xFF238FF2), QColor::fromRgba(0xFFE1F0FF), QColor::fromRgba(0xFFEAF4FF)},
  };
  return index >= 0 && index < 5 ? themes[index] : themes[0];
}

QLabel* HomeDesign::pageTitle(const QString& text) { return new HomePageTitle(text); }

QPushButton* HomeDesign::outlineButton(const QString& label) {
  return styledButton(label, QStringLiteral("color: #238FF2; background: transparent; border: 1.4px solid #238FF2;"));
}

QPushButton* HomeDesign::primaryButton(const QString& label) {
  return styledButton(label, QStringLiteral("color: white; background: #238FF2; border: none;"));
}

QPushButton* HomeDesign::dangerButton(const QString& label) {
  return styledButton(label, QStringLiteral("color: white; background: #E5484D; border: none;"));
}

QPushButton* HomeDesign::textButton(const QString& label) {
  return styledButton(label, QStringLiteral("color: #238FF2; background: transparent; border: none;"));
}

// The font is taken by value, so the caller's own stays as it was. 13.6 becomes 14, and 0.2 would
// round to 0, which Qt does not accept as a pixel size, so it is raised to 1.
QFont HomeDesign::sized(QFont font, double pixels, QFont::Weight weight) {
  font.setPixelSize(std::max(1, int(std::lround(pixels))));
  font.setWeight(weight);
  return font;
}
