/*
 * Builds the brush settings panel and connects its controls to the tool's observable settings.
 * show wraps the draw controller in a BrushSettingSource of callbacks, and the panel stores its
 * changes through these alone. Sliders write the observable first and then call persist; palette
 * taps go through selectSlot or replaceSlot, and observers rebuild the slots when the colours or
 * the selection change. Work that may outlast the panel runs in free coroutines that hold their
 * own copies of what they need.
 */
#include "pages/study/brush_setting_panel.h"

#include "controllers/draw_controller.h"
#include "pages/study/document_tool_icon.h"
#include "pages/study/palette_color_slot.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/tool_bar_helper.h"
#include "pages/study/tool_panel_host.h"
#include "pages/study/tool_setting_header.h"
#include "pages/study/tool_slider_row.h"
#include "toolkit/async/detach.h"
#include "toolkit/ui/overlay_host.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The palette shows at most this many slots.
constexpr int paletteSlots = 6;

// Takes a fraction, not a percentage: 0.256 shows as 26%.
QString percentText(double fraction) { return QStringLiteral("%1%").arg(std::lround(fraction * 100)); }

QString titleOf(DrawToolType tool) {
  switch (tool) {
    case DrawToolType::ballPointPen:
      return QStringLiteral("圆珠笔");
    case DrawToolType::marker:
      return QStringLiteral("马克笔");
    default:
      return QStringLiteral("钢笔");
  }
}

// Runs on after the panel may have closed: it holds the source's own
// action, which keeps what owns the setting, and touches nothing of the
// panel.
QCoro::Task<> replaceSlotColorAsync(QCoro::Task<std::optional<QColor>> picked,
                                    std::function<void(int, QRgb)> replaceSlot, int slot) {
  // An empty result means no colour was picked, and the slot keeps its old one.
  const std::optional<QColor> color = co_await std::move(picked);
  if (color) replaceSlot(slot, color->rgba());
}

QCoro::Task<> togglePenBoxAsync(ToolPanelHost& host, std::shared_ptr<DrawController> draw, DrawToolType tool,
                                std::optional<QString> penBoxPenId) {
  // Taken before the first co_await, since the host may be destroyed while the pen box is being
  // changed; the reference may be used afterwards only if the witness still holds.
  const auto hostAlive = host.witness();
  if (penBoxPenId) {
    // A pen id means the panel belongs to a pen of the pen box, so the button removes it;
    // otherwise the tool's current settings are added as a new pen.
    co_await draw->removePenBoxPenAsync(*penBoxPenId);
  } else {
    co_await draw->addCurrentToolToPenBoxAsync(tool);
  }
  if (hostAlive) host.hide();
}

}  // namespace

BrushSettingPanel* BrushSettingPanel::show(ToolPanelHost& host, std::shared_ptr<DrawController> draw,
                                           QPoint globalAnchor, DrawToolType tool,
                                           std::optional<QString> penBoxPenId, BrushSettingPanelPlacement placement) {
  host.hide();
  // Resolved before the panel exists, from the estimated height, because both the panel's
  // constructor and host.show need the same layout.
  const ToolPanelLayout layout = host.resolveLayout(globalAnchor, estimatedHeight, placement);
  PathSetting& setting = draw->getPathSettingByTool(tool);
  const bool inPenBox = penBoxPenId.has_value();
  // The callbacks capture the setting by reference together with a shared pointer to the
  // controller that handed it out, so the controller stays alive as long as they do. The pen id is
  // copied into each one, so that changes also reach the pen-box pen.
  BrushSettingSource source{
      .setting = setting,
      .persist =
          [draw, &setting, penBoxPenId] {
            tk::detach(draw->persistPathSettingAsync(setting, penBoxPenId), QStringLiteral("storing a brush setting"));
          },
      .selectSlot =
          [draw, &setting, penBoxPenId](int slot) {
            tk::detach(draw->selectPaletteSlotAsync(setting, slot, penBoxPenId),
                       QStringLiteral("choosing a palette slot"));
          },
      .replaceSlot =
          [draw, &setting, penBoxPenId](int slot, QRgb color) {
            tk::detach(draw->replacePaletteSlotColorAsync(setting, slot, color, penBoxPenId),
                       QStringLiteral("replacing a palette colour"));
          },
      .penBoxAction =
          [&host, draw, tool, penBoxPenId] {
            tk::detach(togglePenBoxAsync(host, draw, tool, penBoxPenId), QStringLiteral("changing the pen box"));
          },
      .inPenBox = inPenBox,
      .pickerPlacement = PaletteColorPickerPlacement::besidePanel};
  auto* panel = new BrushSettingPanel(host, std::move(source), tool, layout);
  std::optional<double> arrowTowardsY;
  // The arrow's height is given in the coordinates of the overlay's covered area, so the global
  // anchor has to be mapped. For other placements it stays unset.
  if (placement == BrushSettingPanelPlacement::rightOfAnchor) {
    arrowTowardsY = tk::OverlayHost::coveredArea(host.context()).mapFromGlobal(globalAnchor).y();
  }
  host.show(panel, layout, arrowTowardsY);
  return panel;
}

// _setting refers to the same object as _source.setting. It is initialised from the member because
// the parameter has already been moved from, which relies on _source being declared before
// _setting.
BrushSettingPanel::BrushSettingPanel(ToolPanelHost& host, BrushSettingSource source, DrawToolType tool,
                                     ToolPanelLayout layout)
    : _host(host), _source(std::move(source)), _tool(tool), _setting(_source.setting), _layout(layout) {
  setObjectName(QStringLiteral("brush_setting_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(buildToolSettingHeader(
      documentToolIcon(documentToolOf(PageToolKind::pen, tool), toolSettingHeaderIconColor, toolSettingHeaderIconColor), titleOf(tool),
      this));
  _addSliderRows();
  auto* paletteTitle = new QLabel(QStringLiteral("颜色选择"), this);
  column->addWidget(paletteTitle);
  _palette = new QHBoxLayout;
  _palette->setContentsMargins(0, 0, 0, 0);
  column->addLayout(_palette);
  // Both observers are tied to the panel. A change of colours and a change of selection each
  // rebuild the whole row, so no code has to update single slots.
  tk::observe(this, _setting.paletteColors, [this](const PaletteColors&) { _rebuildPalette(); });
  tk::observe(this, _setting.selectedPaletteIndex, [this](int) { _rebuildPalette(); });
  _rebuildPalette();

  // A source without a pen-box action ends here; controls meant for such panels too must be added
  // above this line.
  if (!_source.penBoxAction) return;
  const QColor accent = ToolBarHelper::toolSettingAccentColor(host.context());
  auto* button = new QPushButton(
      studyDetailIcon(_source.inPenBox ? StudyDetailIcon::close : StudyDetailIcon::plus, Qt::white, 18),
      _source.inPenBox ? QStringLiteral("从笔盒中删除") : QStringLiteral("添加到笔盒"), this);
  button->setObjectName(QStringLiteral("brush_pen_box_button"));
  button->setMinimumHeight(44);
  button->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px; font-weight: bold; }")
          .arg(accent.name()));
  connect(button, &QPushButton::clicked, this, [this] { _source.penBoxAction(); });
  column->addSpacing(4);
  column->addWidget(button);
}

void BrushSettingPanel::_addSliderRows() {
  // The cast relies on the constructor having installed a QVBoxLayout before calling this method.
  auto* column = static_cast<QVBoxLayout*>(layout());
  const auto addRow = [&](ToolSliderRow::Options options) -> ToolSliderRow& {
    auto* row = new ToolSliderRow(std::move(options), this);
    column->addWidget(row);
    return *row;
  };
  // Adds a row for a setting stored as a fraction and shown in percent. The callbacks keep a
  // reference to the observable, so it must be one of the setting's own members and not a local.
  const auto fraction = [&](const QString& label, tk::Rx<double>& value) {
    addRow({.label = label,
            .onChanged = [this, &value](double moved) { value.set(moved); _persist(); },
            .value = [&value] { return value.value(); },
            .valueText = [&value] { return percentText(value.value()); }})
        .follow(value);
  };
  const bool marker = _tool == DrawToolType::marker;
  // The divisions give even steps: (10.0 - 0.5) / 95 = 0.1 mm for the marker and (2.0 - 0.1) / 38
  // = 0.05 mm for the pens. Changing a limit means recomputing the divisions.
  addRow({.label = QStringLiteral("线条粗细"),
          .onChanged = [this](double width) { _setting.strokeWidth.set(width); _persist(); },
          .value = [this] { return _setting.strokeWidth.value(); },
          .valueText = [this] { return QStringLiteral("%1mm").arg(_setting.strokeWidth.value(), 0, 'f', 2); },
          .maximum = marker ? 10.0 : 2.0,
          .minimum = marker ? 0.5 : 0.1,
          .divisions = marker ? 95 : 38})
      .follow(_setting.strokeWidth);
  // Pressure, speed and calmness rows are for the fountain pen alone; the ballpoint pen keeps just
  // the width.
  if (_tool == DrawToolType::pen) {
    fraction(QStringLiteral("按压调节"), _setting.penPressureFactor);
    fraction(QStringLiteral("速度敏感度"), _setting.penSpeedFactor);
    fraction(QStringLiteral("笔迹平稳度"), _setting.traceCalmness);
  }
  if (marker) {
    // The slider works from 0 to 1 while the setting holds 0 to 255. A position of 0.5 is stored
    // as 128 and reads back as about 0.502.
    addRow({.label = QStringLiteral("透明度"),
            .onChanged = [this](double value) { _setting.opacity.set(std::lround(value * 255)); _persist(); },
            .value = [this] { return _setting.opacity.value() / 255.0; },
            .valueText = [this] { return QStringLiteral("%1%").arg(_setting.opacity.value() * 100 / 255); }})
        .follow(_setting.opacity);
  }
}

void BrushSettingPanel::_persist() { _source.persist(); }

void BrushSettingPanel::_rebuildPalette() {
  // takeAt hands over the layout item but not its widget, so both have to be released; a stretch
  // has no widget. The slot is deleted later, not at once, because the rebuild can be set off by
  // that slot's own click and its signal may still be running.
  while (QLayoutItem* item = _palette->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  const PaletteColors& colors = _setting.paletteColors.value();
  // A palette with fewer colours gives fewer slots, and an empty one gives none. Colours past the
  // limit stay in the setting but are not shown.
  const int count = std::min<int>(int(colors.size()), paletteSlots);
  for (int index = 0; index < count; ++index) {
    // The stretches go between the slots only, which puts slot i at layout position 2 * i;
    // _tapPaletteSlot depends on this.
    if (index > 0) _palette->addStretch();
    auto* slot = new PaletteColorSlot(QColor::fromRgba(colors[index]),
                                      index == _setting.selectedPaletteIndex.value(), this);
    connect(slot, &QAbstractButton::clicked, this, [this, index] { _tapPaletteSlot(index); });
    _palette->addWidget(slot);
  }
}

// The first tap on a slot selects it, and a tap on the slot already selected opens the colour
// picker for it.
void BrushSettingPanel::_tapPaletteSlot(int index) {
  if (index != _setting.selectedPaletteIndex.value()) {
    _source.selectSlot(index);
    return;
  }
  const QColor current = QColor::fromRgba(_setting.paletteColors.value()[index]);
  // By default the picker is placed beside the whole panel, using the rectangle resolved when the
  // panel was opened.
  QRectF anchor(_layout.left, _layout.top, _layout.width, _layout.maxHeight);
  if (_source.pickerPlacement == PaletteColorPickerPlacement::besideSlot) {
    // Skips the stretches: slot 2 is item 4, after slot, stretch, slot, stretch. The rectangle is
    // in the coordinates of the slot's window.
    if (QWidget* slot = _palette->itemAt(2 * index)->widget())
      anchor = QRectF(slot->mapTo(slot->window(), QPoint(0, 0)), QSizeF(slot->size()));
  }
  // replaceSlot and the index are copied into the coroutine, so a colour picked after the panel
  // has closed still reaches the right slot.
  tk::detach(replaceSlotColorAsync(_host.showPaletteColorPickerBesideAsync(current, anchor), _source.replaceSlot, index),
             QStringLiteral("replacing a palette colour"));
}
