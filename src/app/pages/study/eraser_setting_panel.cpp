/*
 * Builds the eraser's settings panel from rows that read and write observable values directly. A
 * change sets the value, and the rows and cards following it update from there, so the same route
 * serves changes made elsewhere. Storing is a separate step through the save callback, taken on
 * each change or, for the sensitivity, at the end of the drag. The pressure switch is the
 * exception: it hands its new state to a callback of its own. The static show wires all this to a
 * draw controller and places the panel in its host.
 */
#include "pages/study/eraser_setting_panel.h"

#include "controllers/draw_controller.h"
#include "pages/study/document_tool_icon.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/tool_bar_helper.h"
#include "pages/study/tool_panel_host.h"
#include "pages/study/tool_setting_header.h"
#include "pages/study/tool_slider_row.h"
#include "pages/study/tool_switch_row.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"
#include "utils/drawing_unit_converter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Read once while the panel is built, so the icons keep this colour until a new panel is made.
QColor iconColor(const QWidget& context) { return context.palette().color(QPalette::WindowText); }

// The card behind the erasing options; painted, since a style sheet would
// give its rows the application's palette instead of the theme's.
class OptionsCard : public QWidget {
 public:
  explicit OptionsCard(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("eraser_options_card")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The colour is looked up on each paint and therefore follows the palette.
    painter.setBrush(ToolBarHelper::toolSettingCardColor(*this));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
  }
};

}  // namespace

// The draw controller must not be null. The callbacks hold shared pointers to it, which keep it
// alive as long as the panel has them.
EraserSettingPanel* EraserSettingPanel::show(ToolPanelHost& host, std::shared_ptr<DrawController> draw,
                                             QPoint globalAnchor) {
  host.hide();
  // The layout is worked out before the panel exists, hence from an estimated height and not from
  // its real one.
  const ToolPanelLayout layout = host.resolveLayout(globalAnchor, estimatedHeight);
  auto* panel = new EraserSettingPanel(
      host.context(),
      {.setting = draw->eraserSetting,
       .autoSwitchToEraser = draw->autoSwitchToEraser,
       .setAutoSwitchToEraser =
           [draw](bool on) {
             tk::detach(draw->setAutoSwitchToEraserAsync(on), QStringLiteral("switching the pressure eraser"));
           },
       .save = [draw] { tk::detach(draw->saveSettingsAsync(), QStringLiteral("storing the eraser settings")); }});
  host.show(panel, layout);
  return panel;
}

// The panel keeps a reference to the context and reads its palette whenever the mode cards are
// restyled, so the context must outlive the panel.
EraserSettingPanel::EraserSettingPanel(QWidget& context, EraserSettingSource source)
    : _context(context), _source(std::move(source)) {
  setObjectName(QStringLiteral("eraser_setting_panel"));
  // The callbacks below capture this reference. It leads to the setting held through _source, not
  // to a local copy, so they stay valid after the constructor returns.
  EraserSetting& eraser = _source.setting;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(buildToolSettingHeader(
      documentToolIcon(DocumentTool::eraser, toolSettingHeaderIconColor, std::nullopt), QStringLiteral("橡皮擦"), this));

  // The range of 19 mm in 190 divisions gives steps of 0.1 mm, which matches the one decimal
  // shown. Each change is limited by the converter and stored right away.
  auto* radius = new ToolSliderRow(
      {.label = QStringLiteral("橡皮大小"),
       .onChanged = [this, &eraser](double value) {
         eraser.eraserRadius.set(DrawingUnitConverter::clampEraserWidth(value));
         _save();
       },
       .value = [&eraser] { return eraser.eraserRadius.value(); },
       .valueText = [&eraser] { return QStringLiteral("%1mm").arg(eraser.eraserRadius.value(), 0, 'f', 1); },
       .maximum = 20,
       .minimum = 1,
       .divisions = 190},
      this);
  radius->follow(eraser.eraserRadius);
  column->addWidget(radius);

  const QColor icons = iconColor(context);
  auto* pressure = new ToolSwitchRow(
      {.icon = studyDetailIcon(StudyDetailIcon::hand, icons, 18),
       .label = QStringLiteral("压感橡皮"),
       .value = [this] { return _source.autoSwitchToEraser.value(); },
       .onToggled = [this](bool on) { _source.setAutoSwitchToEraser(on); }},
      this);
  pressure->follow(_source.autoSwitchToEraser);
  column->addWidget(pressure);

  // Shown at once while it moves; stored once it is let go.
  _sensitivity = new ToolSliderRow(
      {.label = QStringLiteral("压力灵敏度"),
       .onChanged = [&eraser](double value) { eraser.pressureEraserSensitivity.set(std::round(value)); },
       .value = [&eraser] { return eraser.pressureEraserSensitivity.value(); },
       .valueText = [&eraser] { return QStringLiteral("%1%").arg(std::lround(eraser.pressureEraserSensitivity.value())); },
       .maximum = 100,
       .minimum = 0,
       .divisions = 10,
       .onChangeEnd = [this](double) { _save(); }},
      this);
  _sensitivity->follow(eraser.pressureEraserSensitivity);
  // Sets the state for the opening panel; the observer on the next line handles later changes of
  // the switch.
  _sensitivity->setVisible(_source.autoSwitchToEraser.value());
  tk::observe(this, _source.autoSwitchToEraser, [this](bool on) { _sensitivity->setVisible(on); });
  column->addWidget(_sensitivity);

  column->addWidget(_buildModeCards(context));

  column->addWidget(new QLabel(QStringLiteral("擦除选项"), this));
  auto* options = new OptionsCard(this);
  auto* flags = new QVBoxLayout(options);
  flags->setContentsMargins(10, 4, 10, 4);
  flags->setSpacing(0);
  // The flag is captured by reference and must belong to the setting, as the three calls below
  // ensure; a local value would be gone by the time the user clicks.
  const auto addFlag = [&](const QIcon& icon, const QString& label, tk::Rx<bool>& flag) {
    auto* row = new ToolSwitchRow({.icon = icon,
                                   .label = label,
                                   .value = [&flag] { return flag.value(); },
                                   .onToggled = [this, &flag](bool on) { flag.set(on); _save(); }},
                                  options);
    row->follow(flag);
    flags->addWidget(row);
  };
  addFlag(studyDetailIcon(StudyDetailIcon::pen, icons, 18), QStringLiteral("擦除手写字"), eraser.eraseHandwriting);
  addFlag(documentToolIcon(DocumentTool::text, icons, std::nullopt, 18), QStringLiteral("擦除美化字"),
          eraser.eraseBeautifiedGlyph);
  addFlag(studyDetailIcon(StudyDetailIcon::layers, icons, 18), QStringLiteral("擦除胶带"), eraser.eraseTape);
  column->addWidget(options);
}

// A click only sets the mode and saves. The look of the cards changes through the observer, so it
// also follows a mode set from outside.
QWidget* EraserSettingPanel::_buildModeCards(QWidget& context) {
  auto* cards = new QWidget(this);
  auto* row = new QHBoxLayout(cards);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(10);
  const auto card = [&](const QString& label, EraserMode mode) {
    auto* button = new QPushButton(label, cards);
    button->setObjectName(mode == EraserMode::partial ? QStringLiteral("eraser_mode_partial")
                                                      : QStringLiteral("eraser_mode_whole"));
    button->setFixedHeight(54);
    connect(button, &QPushButton::clicked, this, [this, mode] {
      _source.setting.eraserMode.set(mode);
      _save();
    });
    // Equal stretch factors give both cards the same width.
    row->addWidget(button, 1);
    return button;
  };
  _partial = card(QStringLiteral("像素擦除"), EraserMode::partial);
  _whole = card(QStringLiteral("整笔擦除"), EraserMode::whole);
  // Comes after both cards are made, because _refreshModeCards uses both pointers.
  tk::observe(this, _source.setting.eraserMode, [this](EraserMode) { _refreshModeCards(); });
  _refreshModeCards();
  return cards;
}

void EraserSettingPanel::_refreshModeCards() {
  const EraserMode mode = _source.setting.eraserMode.value();
  for (QPushButton* button : {_partial, _whole}) {
    // True when both sides agree. In whole mode the whole card gives false == false and is
    // current, while the partial card gives true == false and is not.
    const bool current = (button == _partial) == (mode == EraserMode::partial);
    const QColor fill =
        current ? ToolBarHelper::toolSettingAccentColor(_context) : ToolBarHelper::toolSettingCardColor(_context);
    // Dark blue reads on the light card only.
    const QString text = current                             ? QStringLiteral("white")
                         : AppTheme::isDark(_context.palette()) ? _context.palette().color(QPalette::WindowText).name()
                                                               : QStringLiteral("#1E3A8A");
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px; }")
                              .arg(fill.name(), text));
  }
}

// The callback is called without a check, so every source has to supply one.
void EraserSettingPanel::_save() { _source.save(); }
