/*
 * Builds the column of settings and ties it to the shared controller, which holds the values; the
 * panel keeps no copy of them. The controls read from the controller through callbacks and write
 * back to it, and the font field is refreshed by observing the family. The font menu is a separate
 * widget in the same overlay, opened from the font field and tracked by a pointer that also
 * decides whether an outside tap may close the panel. After construction, showUnder sizes the
 * panel, places it and brings it to the front.
 */
#include "pages/study/realtime_beautify_panel.h"

#include "controllers/realtime_beautify_controller.h"
#include "folira/canvas_text_editor/text_font_families.h"
#include "pages/study/realtime_beautify_font_menu.h"
#include "pages/study/state_machine/toolbar_tap_barrier.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/study_detail_night_palette.h"
#include "pages/study/study_detail_shadow.h"
#include "pages/study/tool_bar_helper.h"
#include "pages/study/tool_slider_row.h"
#include "pages/study/tool_switch_row.h"
#include "services/handwriting/beautified_handwriting_layout_helper.h"
#include "theme/app_fonts.h"
#include "toolkit/async/detach.h"
#include "toolkit/rx/observe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Controller = RealtimeBeautifyController;

// The font field opens the menu on a press.
class FontField : public QWidget {
 public:
  FontField(QWidget* parent, std::function<void()> open) : QWidget(parent), _open(std::move(open)) {
    setObjectName(QStringLiteral("beautify_font_field"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
  }

 protected:
  // The event is not passed on to the base class, so it stays accepted and does not travel up to
  // the panel.
  void mousePressEvent(QMouseEvent*) override { _open(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(StudyDetailNightPalette::of(*this).divider, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }

 private:
  std::function<void()> _open;
};

}  // namespace

RealtimeBeautifyPanel::RealtimeBeautifyPanel(QWidget& overlay, std::shared_ptr<RealtimeBeautifyController> controller,
                                             std::function<void()> close)
    : QWidget(&overlay), _overlay(overlay), _controller(std::move(controller)) {
  setObjectName(QStringLiteral("beautify_panel"));
  setFixedWidth(panelWidth);
  applyStudyDetailShadow(*this, 16, 4, 60);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(8);

  auto* title = new QHBoxLayout;
  auto* wand = new QLabel(this);
  wand->setPixmap(studyDetailIcon(StudyDetailIcon::magicWand, QColor(0xF59E0B), 20).pixmap(20, 20));
  _heading = new QLabel(QStringLiteral("字迹美化"), this);
  title->addWidget(wand);
  title->addWidget(_heading, 1);
  column->addLayout(title);

  _fontLabel = new QLabel(QStringLiteral("字体"), this);
  column->addWidget(_fontLabel);
  column->addWidget(_buildFontField());

  // The callbacks of the rows hold the controller itself and not the panel, so they depend only on
  // an object that they keep alive.
  const auto controllerRef = _controller;
  auto* unify = new ToolSwitchRow({.label = QStringLiteral("统一字号字间距"),
                                   .value = [controllerRef] { return controllerRef->unifySizeAndSpacing.value(); },
                                   .onToggled =
                                       [controllerRef](bool on) {
                                         tk::detach(controllerRef->setUnifySizeAndSpacingAsync(on),
                                                    QStringLiteral("switching the unified glyph style"));
                                       }},
                                  this);
  unify->setObjectName(QStringLiteral("beautify_unify"));
  unify->follow(_controller->unifySizeAndSpacing);
  column->addWidget(unify);

  // Both sliders count as active only while the unify switch is on.
  const auto active = [controllerRef] { return controllerRef->unifySizeAndSpacing.value(); };
  // The value is set before the save starts, because saveSettingsAsync is not handed the value and
  // is a member of the controller that holds it. The parameter is a reference to the controller's
  // own observable; a copy would leave the setting unchanged.
  const auto store = [controllerRef](tk::Rx<double>& value, double stored) {
    value.set(stored);
    tk::detach(controllerRef->saveSettingsAsync(), QStringLiteral("storing the beautify style"));
  };
  // While the slider moves, onChanged only sets the value, so what observes it keeps up with the
  // drag. Saving waits for onChangeEnd, which spares a store for every step in between.
  auto* size = new ToolSliderRow(
      {.label = QStringLiteral("字号"),
       .onChanged = [controllerRef](double value) { controllerRef->fontSize.set(value); },
       .value = [controllerRef] { return controllerRef->fontSize.value(); },
       .valueText = [controllerRef] { return QString::number(controllerRef->fontSize.value(), 'f', 0); },
       .maximum = Controller::maxFontSize,
       .minimum = Controller::minFontSize,
       .divisions = 32,
       .onChangeEnd =
           [controllerRef, store](double value) {
             // The final value is clamped to the same limits that the slider was given, so nothing
             // outside them is stored from here.
             store(controllerRef->fontSize, std::clamp(value, Controller::minFontSize, Controller::maxFontSize));
           },
       .labelWidth = 48,
       .valueWidth = 42,
       .active = active},
      this);
  size->setObjectName(QStringLiteral("beautify_font_size"));
  // The row depends on two values: its own number and the switch that makes it active. It follows
  // both, and the spacing row below does the same.
  size->follow(_controller->fontSize).follow(_controller->unifySizeAndSpacing);
  auto* spacing = new ToolSliderRow(
      {.label = QStringLiteral("字间距"),
       .onChanged = [controllerRef](double value) { controllerRef->charSpacing.set(value); },
       .value = [controllerRef] { return controllerRef->charSpacing.value(); },
       .valueText = [controllerRef] { return QString::number(controllerRef->charSpacing.value(), 'f', 1); },
       .maximum = Controller::maxCharSpacing,
       .minimum = Controller::minCharSpacing,
       .divisions = 41,
       .onChangeEnd =
           [controllerRef, store](double value) {
             store(controllerRef->charSpacing, std::clamp(value, Controller::minCharSpacing, Controller::maxCharSpacing));
           },
       .labelWidth = 48,
       .valueWidth = 42,
       .active = active},
      this);
  spacing->setObjectName(QStringLiteral("beautify_char_spacing"));
  spacing->follow(_controller->charSpacing).follow(_controller->unifySizeAndSpacing);
  column->addWidget(size);
  column->addWidget(spacing);

  // This writes to the heading and to the labels made by _buildFontField, so it has to come after
  // they all exist.
  _applyColors();
  // Choosing a font in the menu changes only the controller. The name in the field is updated from
  // here, whoever changed the family.
  tk::observe(this, _controller->fontFamily, [this](const QString&) { _refreshFontField(); });
  _outsideTap = std::make_unique<ToolbarTapBarrier>(*this, [this, close] {
    // A tap that closes the font menu leaves the panel open.
    if (!_fontMenu) close();
  });
}

// The font menu belongs to the overlay and would otherwise outlive the panel, with a close
// callback that still points to it.
RealtimeBeautifyPanel::~RealtimeBeautifyPanel() { hideFontMenu(); }

// The panel's right edge is lined up with the control's, then held 12 pixels inside the window.
// QRect's right() and bottom() are the last pixel inside, hence the + 1. In a window 1000 wide, a
// control ending at 900 gives left 600; one ending at 990 would give 690 and is held at 688. In a
// window 310 wide the limit is -2, so 12 wins. The top lies 8 pixels below the control.
QPoint RealtimeBeautifyPanel::placement(int windowWidth, QRect controlInWindow) {
  // In a window too narrow for both margins the left one wins.
  const int left = qMax(12, qMin(windowWidth - panelWidth - 12, controlInWindow.right() + 1 - panelWidth));
  return QPoint(left, controlInWindow.bottom() + 1 + 8);
}

void RealtimeBeautifyPanel::showUnder(const QWidget& control) {
  const QRect box(control.mapTo(window(), QPoint(0, 0)), control.size());
  // The width is fixed, so this settles the height from the contents before the panel is placed
  // and shown.
  adjustSize();
  // placement works in window coordinates, but move() expects those of the parent, so the point is
  // mapped into the overlay.
  move(_overlay.mapFrom(window(), placement(window()->width(), box)));
  show();
  raise();
}

QWidget* RealtimeBeautifyPanel::_buildFontField() {
  _fontField = new FontField(this, [this] { showFontMenu(); });
  auto* row = new QHBoxLayout(_fontField);
  row->setContentsMargins(12, 0, 10, 0);
  _fontName = new QLabel(_fontField);
  _fontName->setObjectName(QStringLiteral("beautify_font_name"));
  _fontArrow = new QLabel(_fontField);
  row->addWidget(_fontName, 1);
  row->addWidget(_fontArrow);
  // Needs _fontName, so it comes after the labels are made. The arrow stays without a picture
  // until _applyColors runs.
  _refreshFontField();
  return _fontField;
}

void RealtimeBeautifyPanel::_refreshFontField() {
  const QString family = _controller->fontFamily.value();
  // The fonts have to be registered before the family is asked for by name, or Qt could pick
  // another face.
  AppFonts::ensureTextFontsRegistered();
  QFont font = _fontName->font();
  // The same family list and pixel size as in the menu's rows, so the field looks like the row
  // that was chosen.
  font.setFamilies(QStringList{family} + BeautifiedHandwritingLayoutHelper::resolveFontFallbacks(family));
  font.setPixelSize(15);
  _fontName->setFont(font);
  _fontName->setText(resolveFontDisplayName(family));
}

// The texts take their colours from the theme the panel sits in now, so a
// switch between day and night while it is open recolours them too.
void RealtimeBeautifyPanel::_applyColors() {
  const StudyDetailNightPalette& colors = StudyDetailNightPalette::of(*this);
  _heading->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(colors.strongText.name()));
  _fontLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colors.secondaryText.name()));
  _fontName->setStyleSheet(QStringLiteral("color: %1;").arg(colors.strongText.name()));
  _fontArrow->setPixmap(studyDetailIcon(StudyDetailIcon::arrowDown, colors.secondaryText, 18).pixmap(18, 18));
}

void RealtimeBeautifyPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The style sheets and the arrow's pixmap contain fixed colours and have to be made again. The
  // border and the background need nothing here, since paintEvent looks them up each time.
  if (event->type() == QEvent::PaletteChange) _applyColors();
}

// An open menu is replaced, so there is at most one. The new one is a child of the overlay because
// a child of the panel would be clipped at the panel's edges.
void RealtimeBeautifyPanel::showFontMenu() {
  hideFontMenu();
  const auto controller = _controller;
  _fontMenu = new RealtimeBeautifyFontMenu(
      _overlay, controller->fontFamily.value(),
      [controller](QString family) {
        // Runs after the menu's close callback, so it uses the captured controller and nothing of
        // the menu.
        tk::detach(controller->setFontFamilyAsync(family), QStringLiteral("choosing the beautify font"));
      },
      [this] { hideFontMenu(); });
  // The menu is placed in the overlay's coordinates, 6 pixels below the field and just as wide. A
  // field whose lower left corner is at (26, 120) there puts the menu at (26, 126).
  const QPoint fieldBottomLeft = _fontField->mapTo(&_overlay, QPoint(0, _fontField->height()));
  _fontMenu->setFixedWidth(_fontField->width());
  _fontMenu->adjustSize();
  _fontMenu->move(fieldBottomLeft + QPoint(0, 6));
  _fontMenu->show();
  _fontMenu->raise();
}

// Does nothing without a menu, so showFontMenu and the destructor can call it at any time. The
// call can come from a click on one of the menu's own rows, so deletion is left to the event loop.
// The pointer is cleared at once, so fontMenu() and the outside-tap check stop seeing the menu
// before it is gone.
void RealtimeBeautifyPanel::hideFontMenu() {
  if (!_fontMenu) return;
  _fontMenu->hide();
  _fontMenu->deleteLater();
  _fontMenu = nullptr;
}

void RealtimeBeautifyPanel::paintEvent(QPaintEvent*) {
  const StudyDetailNightPalette& colors = StudyDetailNightPalette::of(*this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colors.divider, 1));
  painter.setBrush(ToolBarHelper::toolSettingSurfaceColor(*this));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
