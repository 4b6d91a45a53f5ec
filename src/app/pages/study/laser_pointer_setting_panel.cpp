/*
 * Builds the panel's cards, sliders and palette on one shared controller and keeps no copy of a
 * setting. A control's callback writes to the controller, and the control follows the controller's
 * reactive values to show the result. The sliders have two write paths: a plain setter while the
 * value moves and an async one that stores it at the end of the change. The callbacks hold the
 * controller by shared pointer, so it lives at least as long as they do.
 */
#include "pages/study/laser_pointer_setting_panel.h"

#include "controllers/laser_pointer_controller.h"
#include "pages/study/tool_bar_helper.h"
#include "pages/study/tool_choice_card.h"
#include "pages/study/tool_palette_slots.h"
#include "pages/study/tool_panel_host.h"
#include "pages/study/tool_setting_card.h"
#include "pages/study/tool_setting_header.h"
#include "pages/study/tool_setting_icon.h"
#include "pages/study/tool_slider_row.h"
#include "toolkit/async/detach.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

void drawLineMark(QPainter& painter, const QRectF& box, const QColor& color) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  // The radius is half the height of 3, which rounds the ends fully. The bar straddles the middle:
  // with the centre at y 12 it spans 10.5 to 13.5.
  painter.drawRoundedRect(QRectF(box.left(), box.center().y() - 1.5, 24, 3), 1.5, 1.5);
}

void drawDotMark(QPainter& painter, const QRectF& box, const QColor& color) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  // The two fives are radii, so the dot is 10 across.
  painter.drawEllipse(box.center(), 5, 5);
}

}  // namespace

void LaserPointerSettingPanel::show(ToolPanelHost& host, QPoint anchor, std::shared_ptr<LaserPointerController> laser) {
  // Resolved before the panel is built, because the panel passes the same layout on to its colour
  // picker and the host needs it to show the panel.
  const ToolPanelLayout layout = host.resolveLayout(anchor, nominalHeight);
  host.show(new LaserPointerSettingPanel(host, layout, std::move(laser)), layout);
}

QString LaserPointerSettingPanel::widthText(double millimetres) {
  // Rounds to the nearest whole number, halves away from zero, so the text is coarser than the
  // value: 0.25 reads "0mm" and 2.5 reads "3mm".
  return QStringLiteral("%1mm").arg(std::lround(millimetres));
}

// The decimal is kept for whole numbers too, so 3 reads "3.0s".
QString LaserPointerSettingPanel::durationText(double seconds) { return QString::number(seconds, 'f', 1) + "s"; }

LaserPointerSettingPanel::LaserPointerSettingPanel(ToolPanelHost& host, ToolPanelLayout layout,
                                                   std::shared_ptr<LaserPointerController> laser, QWidget* parent)
    : QWidget(parent), _laser(std::move(laser)), _accent(ToolBarHelper::toolSettingAccentColor(host.context())) {
  setObjectName(QStringLiteral("laser_pointer_setting_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(buildToolSettingHeader(toolSettingIcon(ToolSettingIcon::sun, toolSettingHeaderIconColor),
                                           QStringLiteral("激光笔"), this));
  column->addWidget(ToolSettingCard::sectionLabel(QStringLiteral("光标类型"), this));
  column->addWidget(_buildModeCards());
  column->addWidget(_buildSliders());
  column->addWidget(ToolSettingCard::sectionLabel(QStringLiteral("颜色选择"), this));
  column->addWidget(_buildPalette(host, layout));
}

QWidget* LaserPointerSettingPanel::_buildModeCards() {
  auto* cards = new QWidget(this);
  auto* row = new QHBoxLayout(cards);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  // This helper may capture by reference because it is called only within this function. The
  // callbacks it creates run later, so they copy the controller pointer and the mode.
  const auto card = [&](LaserPointerMode mode, const QString& label, auto mark) {
    auto* choice = new ToolChoiceCard(
        {.label = label,
         .isCurrent = [laser = _laser, mode] { return laser->mode.value() == mode; },
         .onTap = [laser = _laser, mode] { tk::detach(laser->setModeAsync(mode), QStringLiteral("saving the laser pointer settings")); },
         .mark = mark,
         .markColor = _accent},
        cards);
    // Both cards follow the same value, so choosing one also lets the other drop its mark.
    choice->follow(_laser->mode);
    // Equal stretch gives the two cards the same share of the row.
    row->addWidget(choice, 1);
  };
  card(LaserPointerMode::line, QStringLiteral("线"), &drawLineMark);
  card(LaserPointerMode::dot, QStringLiteral("点"), &drawDotMark);
  return cards;
}

QWidget* LaserPointerSettingPanel::_buildSliders() {
  auto* sliders = new QWidget(this);
  auto* column = new QVBoxLayout(sliders);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  // A local copy lets the callbacks below capture the pointer without capturing the panel itself.
  const auto laser = _laser;
  // The text is read back from the controller rather than from the slider, so it depends on
  // onChanged updating the value during a drag. Designated initialisers must keep the order in
  // which the fields are declared, which is why the maximum comes before the minimum.
  auto* width = new ToolSliderRow(
      {.label = QStringLiteral("粗细"),
       .onChanged = [laser](double value) { laser->setStrokeWidth(value); },
       .value = [laser] { return laser->strokeWidth.value(); },
       .valueText = [laser] { return widthText(laser->strokeWidth.value()); },
       .maximum = 15,
       .minimum = 0.25,
       .onChangeEnd =
           [laser](double value) {
             // The end of a change is the point at which the width is saved; the intermediate
             // values of a drag go through the plain setter above.
             tk::detach(laser->setStrokeWidthAsync(value), QStringLiteral("saving the laser pointer settings"));
           }},
      sliders);
  width->follow(laser->strokeWidth);
  // Nine divisions over the range from 1 to 10 give steps of (10 - 1) / 9 = 1 second, so dragging
  // lands on whole seconds.
  auto* duration = new ToolSliderRow(
      {.label = QStringLiteral("持续时间"),
       .onChanged = [laser](double value) { laser->setDurationSeconds(value); },
       .value = [laser] { return laser->durationSeconds.value(); },
       .valueText = [laser] { return durationText(laser->durationSeconds.value()); },
       .maximum = 10,
       .minimum = 1,
       .divisions = 9,
       .onChangeEnd =
           [laser](double value) {
             tk::detach(laser->setDurationSecondsAsync(value), QStringLiteral("saving the laser pointer settings"));
           }},
      sliders);
  duration->follow(laser->durationSeconds);
  column->addWidget(width);
  column->addWidget(duration);
  return sliders;
}

// The colour picker callback keeps the host by reference, so the host must outlive the palette.
// The layout is copied, and the picker is therefore placed by the layout the panel was opened
// with.
QWidget* LaserPointerSettingPanel::_buildPalette(ToolPanelHost& host, ToolPanelLayout layout) {
  const auto laser = _laser;
  auto* slots = new ToolPaletteSlots(
      {.colors = [laser] { return laser->paletteColors.value(); },
       .selected = [laser] { return laser->selectedPaletteIndex.value(); },
       .selectedBorder = _accent,
       .onSelect =
           [laser](int index) {
             tk::detach(laser->selectPaletteSlotAsync(index), QStringLiteral("saving the laser pointer settings"));
           },
       .onReplace =
           [laser](int index, QRgb color) {
             tk::detach(laser->replacePaletteSlotColorAsync(index, color), QStringLiteral("saving the laser pointer settings"));
           },
       .pickColor = [&host, layout](QColor color) { return host.showPaletteColorPickerAsync(color, layout); }});
  // The colours and the selected index are separate values, and a change in either alters what the
  // slots show, so both are followed.
  slots->follow(laser->paletteColors).follow(laser->selectedPaletteIndex);
  // The slots are created without a parent and handed to the card, which is itself a child of the
  // panel.
  return new ToolSettingCard(slots, this);
}
